#pragma once
// The "fastgrid" template file: one reader and one writer for the whole
// format, report-grid attributes and elements included.
//
// The reader handles the events of the shared template reader
// (template/template_reader.h), which owns the element structure and the
// numbering of rows, cells and styles. A report
// grid derives its reader from TFastTemplateReader and handles the elements
// after `cells` (default form, lists, part names, dictionaries) in the
// AfterCells* hooks; the row, range and style classes read and write their own
// attributes. The writer asks the rows, ranges and styles the same way and
// lets the grid append its elements after the zones (WriteTemplateExtras).

#include <string>
#include <vector>

#include "base/xml_reader.h"
#include "template/template_reader.h"
#include "editor/model/fastgrids.h"

namespace vexa {

class TFastTemplateReader : public TTemplateReader {
 public:
  TFastTemplateReader(TFastGrid& grid, TGridCell target, unsigned options);

  // The region the template occupies (known after the root element).
  const TGridRect& Region() const { return region_; }
  // Reading stops right after the root when options are 0; the load catches it.
  struct StopReading {};

 protected:
  // Elements after `cells`: the base grid handles `zone`.
  void AfterCellsStart(const std::string& name, const XmlAttributes& attrs) override;

  TFastGrid& grid_;
  const unsigned options_;
  int file_ppi_ = 96;

 private:
  void OnRoot(const XmlAttributes& attrs) final;
  void OnStyle(int number, const XmlAttributes& attrs) final;
  void OnCol(int id, const XmlAttributes& attrs) final;
  void OnRow(int id, const XmlAttributes& attrs) final;
  void OnCell(const TTemplateCell& cell, const XmlAttributes& attrs) final;
  void OnCellText(const std::string& text) final;
  void OnEndCells() final;
  int Scale(int value) const;
  [[noreturn]] void IndexError(int index) const;

  TGridCell target_;
  TGridRect region_;
  int stamp_ = 0;
  std::vector<const TFastStyle*> styles_;  // per-load, by style number: entry 0 = table entry 0
  TFastRange* cell_ = nullptr;             // the cell whose text comes next
};

// Writes the template of `rect` as UTF-8 (the caller encodes it).
void WriteTemplate(const TFastGrid& grid, const TGridRect& rect, bool snapshot, std::string& out);

}  // namespace vexa
