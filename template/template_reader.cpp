/*
 * Walks the sections of a fastgrid template as a state machine over XML events. StartElement moves
 * between sections and reports styles, columns, rows and cells to the virtual hooks. Text passes
 * on only the text of an open cell or of anything after the cells. EndElement returns to the root
 * or leaves the cells for good. The three event methods share state_, the style counter and the
 * in-cell flag, so one reader instance reads one document.
 */
#include "template/template_reader.h"

#include "base/numbers.h"

namespace vexa {

void TTemplateReader::StartElement(const std::string& name, const XmlAttributes& attrs) {
  switch (state_) {
    case State::BeforeRoot:
      // Elements before the root are dropped. An unknown element under the root leaves the state
      // unchanged.
      if (name == "fastgrid") {
        state_ = State::Root;
        OnRoot(attrs);
      }
      break;
    case State::Root:
      if (name == "styles") state_ = State::Styles;
      else if (name == "cols") state_ = State::Cols;
      else if (name == "rows") state_ = State::Rows;
      else if (name == "cells") state_ = State::Cells;
      break;
    case State::Styles:
      // Styles are numbered by position from 1, whatever their id attribute says.
      if (name == "style") OnStyle(++styles_, attrs);
      break;
    case State::Cols:
      // A missing or non-integer id reads as 0.
      if (name == "col") OnCol(ParseIntDef(attrs.Get("id"), 0), attrs);
      break;
    case State::Rows:
      if (name == "row") OnRow(ParseIntDef(attrs.Get("id"), 0), attrs);
      break;
    case State::Cells:
      // Text belongs to a cell only up to the next start tag.
      inCell_ = false;
      if (name == "cell") Cell(attrs);
      break;
    case State::AfterCells:
      // Once the cells have closed, the state never changes again. Every later element, the
      // closing root included, goes to the AfterCells hooks.
      AfterCellsStart(name, attrs);
      break;
  }
}

// One pass over the attributes: cells are most of a template.
void TTemplateReader::Cell(const XmlAttributes& attrs) {
  TTemplateCell cell;
  for (const auto& a : attrs.items) {
    const std::string& n = a.name;
    if (n == "col") cell.col = ParseIntDef(a.value, 0);
    else if (n == "row") cell.row = ParseIntDef(a.value, 0);
    else if (n == "style") cell.style = ParseIntDef(a.value, 0);
    else if (n == "colspan") cell.colspan = ParseIntDef(a.value, 1);
    else if (n == "rowspan") cell.rowspan = ParseIntDef(a.value, 1);
    else if (n == "level") cell.level = ParseIntDef(a.value, 0);
    else if (n == "view_level") cell.viewLevel = &a.value;
  }
  // Set after the attributes are read, so that text reaching Text before the next tag goes to
  // OnCellText.
  inCell_ = true;
  OnCell(cell, attrs);
}

void TTemplateReader::Text(const std::string& text) {
  if (state_ == State::Cells) {
    if (inCell_) OnCellText(text);
  } else if (state_ == State::AfterCells) {
    AfterCellsText(text);
  }
}

void TTemplateReader::EndElement(const std::string& name) {
  switch (state_) {
    case State::Styles:
    case State::Cols:
    case State::Rows:
      // Any of the three closing names ends any of the three lists. Closing tags of elements
      // nested in them do not change the state.
      if (name == "styles" || name == "cols" || name == "rows") state_ = State::Root;
      break;
    case State::Cells:
      if (name == "cell") {
        inCell_ = false;
      } else if (name == "cells") {
        inCell_ = false;
        // There is no way back: after the cells, styles, cols, rows and cells are no longer
        // recognised.
        state_ = State::AfterCells;
        OnEndCells();
      }
      break;
    case State::AfterCells:
      AfterCellsEnd(name);
      break;
    default:
      break;
  }
}

}  // namespace vexa
