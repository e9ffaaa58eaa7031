#pragma once
// The structure of a template ("fastgrid" XML), read once for every reader
// of templates. A reader derives from TTemplateReader, hands it to the XML
// reader as its event handler and overrides the events it needs; what it does
// with them is its own business.
//
// Structure: everything before the root `fastgrid` is ignored. Inside the
// root, `style` counts only within `styles`, `col` within `cols`, `row` within
// `rows` and `cell` within `cells`; a closing `styles`, `cols` or `rows` ends
// any of the three lists. After `cells` every element goes to the
// AfterCells* events (zones and the report grid's elements).
//
// Numbering: columns and rows by their `id`, cells by `row` and `col` (from
// 1, relative to the template's region). Styles are numbered 1, 2, ... in
// the order of their elements and a cell's `style` is such a number (0 or
// missing: the default style); the writer writes `id` = that number, so the
// `id` of a style is never consulted. Numbers that are no integers read as
// 0 (spans as 1).

#include <string>

#include "base/xml_reader.h"

namespace vexa {

struct TTemplateCell {
  int row = 0, col = 0;
  int style = 0;
  int colspan = 1, rowspan = 1;
  int level = 0;
  const std::string* viewLevel = nullptr;  // the attribute when present
};

class TTemplateReader : public IXmlEventHandler {
 public:
  void StartElement(const std::string& name, const XmlAttributes& attrs) final;
  void Text(const std::string& text) final;
  void EndElement(const std::string& name) final;

 protected:
  virtual void OnRoot(const XmlAttributes& /*attrs*/) {}
  virtual void OnStyle(int /*number*/, const XmlAttributes& /*attrs*/) {}
  virtual void OnCol(int /*id*/, const XmlAttributes& /*attrs*/) {}
  virtual void OnRow(int /*id*/, const XmlAttributes& /*attrs*/) {}
  virtual void OnCell(const TTemplateCell& /*cell*/, const XmlAttributes& /*attrs*/) {}
  // The text of the cell last reported, delivered before its end.
  virtual void OnCellText(const std::string& /*text*/) {}
  virtual void OnEndCells() {}
  virtual void AfterCellsStart(const std::string& /*name*/, const XmlAttributes& /*attrs*/) {}
  virtual void AfterCellsText(const std::string& /*text*/) {}
  virtual void AfterCellsEnd(const std::string& /*name*/) {}

 private:
  enum class State { BeforeRoot, Root, Styles, Cols, Rows, Cells, AfterCells };
  void Cell(const XmlAttributes& attrs);

  State state_ = State::BeforeRoot;
  int styles_ = 0;
  bool inCell_ = false;
};

}  // namespace vexa
