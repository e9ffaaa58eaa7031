#pragma once
// Reading a data file into the report grid: the element handling that does
// not depend on the grid's rows. The reader follows the elements `form`,
// `cloneset`, `clone`, `table`, `line` and `col` of a data file and tells a
// sink (the grid) which part of the form is open and which values arrive;
// the sink finds, copies and grows the rows.
//
// What the reader does itself: the root element becomes the header and
// footer text; the root's `id`, `period` and `version` go to table "head",
// line 0, columns 1, 2 and 3 of every form; clones are numbered by the order
// of their `clone` elements (their ids are not used); values are normalised
// (doubled blanks and line breaks) and reversed back in reverse mode; the
// clone filter decides which clones the sink drops. Other elements (`part`,
// `list`, `item`, `summary`, ...) are ignored.
//
// One reader per read, on one thread. The sink's exceptions propagate.

#include <string>
#include <vector>

#include "base/xml_reader.h"
#include "editor/reportgrid/rep_conditions.h"

namespace vexa {

class IRepDataSink {
 public:
  virtual ~IRepDataSink() = default;
  virtual void OpenForm(const std::string& formId) = 0;
  virtual void OpenCloneset(const std::string& name) = 0;
  // The k-th `clone` element of the open clone set (k from 1).
  virtual void OpenClone(int k) = 0;
  virtual void OpenTable(const std::string& name) = 0;
  // A clone parameter of the open clone.
  virtual void SetParam(const std::string& name, const std::string& value) = 0;
  // A value of the open table; line and column are 0 when not numbers.
  virtual void SetCell(int line, int column, const std::string& value) = 0;
  virtual void CloseCloneset() = 0;
  // The open clone did not meet the clone filter: it is dropped after the
  // document (last first).
  virtual void DropClone() = 0;
  // The document has been read.
  virtual void Finish() = 0;
};

// Value normalisation of a read value: doubled spaces, "\r\r", "\n\n" and
// "\r\n\r\n" each replaced once over the whole text, in this order.
std::string NormaliseDataText(const std::string& text);

class TRepDataReader : public IXmlEventHandler {
 public:
  TRepDataReader(IRepDataSink& sink, bool reverse, TCloneFilter filter)
      : sink_(sink), reverse_(reverse), filter_(std::move(filter)) {}

  // The root's start and end tags, once the root has been read.
  const std::string& Header() const { return header_; }
  const std::string& Footer() const { return footer_; }
  const std::string& RootName() const { return rootName_; }

  void StartElement(const std::string& name, const XmlAttributes& attrs) override;
  void Text(const std::string& text) override;
  void EndElement(const std::string& name) override;
  void EndDocument() override;

 private:
  void Value(const std::string& text);

  IRepDataSink& sink_;
  bool reverse_;
  TCloneFilter filter_;
  std::string header_, footer_, rootName_;
  std::string rootId_, rootPeriod_, rootVersion_;
  std::vector<std::string> open_;  // element names from the root down
  bool inForm_ = false, inCloneset_ = false, inClone_ = false;
  int cloneCounter_ = 0;
  bool filterMet_ = false, filterMatches_ = true;
  bool paramMode_ = false;
  int line_ = 0, column_ = 0;
  std::string paramName_;
};

}  // namespace vexa
