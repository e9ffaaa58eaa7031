#pragma once
// The "fastgrid" template file: one reader and one writer for the whole
// format, report-grid attributes and elements included.
//
// The reader is an event handler over the program's XML reader. A report
// grid derives its reader from TFastTemplateReader and handles the elements
// after `cells` (default form, lists, part names, dictionaries) in the
// AfterCells* hooks; the row, range and style classes read and write their own
// attributes. The writer asks the rows, ranges and styles the same way and
// lets the grid append its elements after the zones (WriteTemplateExtras).

#include <string>
#include <vector>

#include "base/xml_reader.h"
#include "editor/model/fastgrids.h"

namespace vexa {

class TFastTemplateReader : public IXmlEventHandler {
 public:
  TFastTemplateReader(TFastGrid& grid, TGridCell target, unsigned options);

  void StartElement(const std::string& name, const XmlAttributes& attrs) final;
  void Text(const std::string& text) final;
  void EndElement(const std::string& name) final;

  // The region the template occupies (known after the root element).
  const TGridRect& Region() const { return region_; }
  // Reading stops right after the root when options are 0; the load catches it.
  struct StopReading {};

 protected:
  // Elements after `cells`: the base grid handles `zone`.
  virtual void AfterCellsStart(const std::string& name, const XmlAttributes& attrs);
  virtual void AfterCellsText(const std::string& /*text*/) {}
  virtual void AfterCellsEnd(const std::string& /*name*/) {}

  TFastGrid& grid_;
  const unsigned options_;
  int file_ppi_ = 96;

 private:
  enum class State { BeforeRoot, Root, Styles, Cols, Rows, Cells, AfterCells };
  void OnRoot(const XmlAttributes& attrs);
  void OnStyle(const XmlAttributes& attrs);
  void OnCol(const XmlAttributes& attrs);
  void OnRow(const XmlAttributes& attrs);
  void OnCellStart(const XmlAttributes& attrs);
  void EndCells();
  int Scale(int value) const;
  [[noreturn]] void IndexError(int index) const;

  TGridCell target_;
  State state_ = State::BeforeRoot;
  TGridRect region_;
  int stamp_ = 0;
  std::vector<const TFastStyle*> styles_;  // per-load: entry 0 = table entry 0
  TFastRange* cell_ = nullptr;             // the cell whose text comes next
  int depth_ = 0;
};

// Writes the template of `rect` as UTF-8 (the caller encodes it).
void WriteTemplate(const TFastGrid& grid, const TGridRect& rect, bool snapshot, std::string& out);

}  // namespace vexa
