// What a report cell looks like in each work mode (text, colours and marks),
// and the user's clipboard and Delete on a report grid.
#include "editor/model/fast_clipboard.h"
#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"

namespace vexa {
namespace {

constexpr int32_t kValueCellColor = 0x99FFFF;    // light yellow
constexpr int32_t kPlainValueColor = 0xF0F0F0;   // light grey, without background colours
constexpr int32_t kInvalidColor = 0x0000FF;      // red
constexpr int32_t kTypedDesignColor = 0x00FFFF;  // yellow

}  // namespace

// Ranges that are not report cells get the base grid's look. In work mode the fill depends on the
// Background option and whether the cell holds a user value, and the marks show formulas,
// computed, required and drop-down cells. In every other mode the fill shows typing, with design
// marks.
TCellLook TFastRepGrid::CellLook(const TFastRange& range) const {
  const auto* cell = dynamic_cast<const TFastRepRange*>(&range);
  if (!cell) return TFastGrid::CellLook(range);
  TCellLook look;
  look.text = DisplayText(*cell);
  const int type = cell->CellType();
  const int32_t own = cell->Style().bg_color;
  if (type == ctButton) look.marks |= cmButton;
  if (work_mode_ == wmWork) {
    if (cell->IsValueCell()) {
      // A value cell with the default colour gets light yellow with Background and grey without
      // it. A value cell with its own colour keeps that colour only with Background, and otherwise
      // falls to clDefault rather than grey.
      look.fill = own != clDefault ? (Background ? own : clDefault) : (Background ? kValueCellColor : kPlainValueColor);
    } else {
      look.fill = Background ? own : clDefault;
    }
    // Applied after the fill so it overrides it, but only while Background is on. Static text is
    // never shown red.
    if (Background && cell->invalid && type != ctStatic) look.fill = kInvalidColor;
    if (MarkFormulas && !cell->formula.empty()) look.marks |= cmFormula;
    if (cell->computed) look.marks |= cmComputed;
    // The mark goes away as soon as any value is stored, as the test's "1.5" shows.
    if (cell->required && cell->Stored().empty()) look.marks |= cmRequired;
    if (HasDropDownButton(type)) look.marks |= cmDropDown;
    return look;
  }
  look.fill = own;
  // In design mode a typed cell keeps a colour of its own and is yellow only when it has none. In
  // the other non-work modes every typed cell is yellow.
  if (type != ctStatic && (work_mode_ != wmDesign || own == clDefault)) look.fill = kTypedDesignColor;
  if (cell->donotsave) look.marks |= cmDoNotSave;
  if (const auto* style = cell->RepStyle(); style && style->autosize) look.marks |= cmAutoSize;
  if (cell->view_level > 0) look.marks |= cmLevelDots;
  if (RepRow(cell->rect.top).hat && !look.text.empty()) look.marks |= cmHeadingFrame;
  return look;
}

// Only the anchor cell decides whether the paste may start; if it refuses, nothing is pasted even
// where later cells would accept. After that, cells that refuse are skipped one by one. Lines and
// fields past MaxRow or MaxCol are dropped. Returns true only if at least one value was set.
bool TFastRepGrid::PasteText(TGridCell at, const std::string& text) {
  if (work_mode_ == wmDesign) return TFastGrid::PasteText(at, text);
  if (work_mode_ != wmWork || ReadOnly) return false;
  const TFastRepRange* first = RepRangeAt(*this, at.col, at.row);
  if (!first || !CanEditCell(*first)) return false;
  const auto lines = SplitClipboardText(text);
  bool pasted = false;
  {
    TUpdateGuard update(*this);
    TUndoGroupGuard group(*this);
    for (size_t i = 0; i < lines.size() && at.row + static_cast<int>(i) <= MaxRow(); ++i) {
      for (size_t j = 0; j < lines[i].size() && at.col + static_cast<int>(j) <= MaxCol(); ++j) {
        TFastRepRange* cell = RepRangeAt(*this, at.col + static_cast<int>(j), at.row + static_cast<int>(i));
        if (!cell || !CanEditCell(*cell)) continue;
        SetValue(*cell, lines[i][j]);
        pasted = true;
      }
    }
  }
  if (pasted && OnDataChange) OnDataChange(*this);
  return pasted;
}

// The rectangle is normalised, so reversed corners work. A cell is cleared only if its anchor
// column lies inside the rectangle, so a merged cell starting left of it stays.
void TFastRepGrid::ClearContent(const TGridRect& rect) {
  if (work_mode_ == wmDesign) return TFastGrid::ClearContent(rect);
  if (work_mode_ != wmWork || ReadOnly) return;
  const TGridRect r = rect.Normalized();
  bool cleared = false;
  {
    TUpdateGuard update(*this);
    TUndoGroupGuard group(*this);
    for (TFastRange* range : RangesAnchoredIn(std::max(1, r.top), std::min(r.bottom, MaxRow()))) {
      auto* cell = dynamic_cast<TFastRepRange*>(range);
      if (!cell || cell->rect.left < r.left || cell->rect.left > r.right || !CanEditCell(*cell)) continue;
      // Cells that are already empty and valid are skipped, so they add no undo entry and do not
      // by themselves fire OnDataChange.
      if (cell->Stored().empty() && cell->text.empty() && !cell->invalid) continue;
      ClearCell(*cell);
      cleared = true;
    }
  }
  if (cleared && OnDataChange) OnDataChange(*this);
}

// Stored values are copied, not shown texts. Empty positions give empty fields, and a single space
// follows the last CRLF: {2,2,3,2} holding 5 and 1,5 gives "5\t1.50\r\n ".
std::string TFastRepGrid::CopyCellsText(const TGridRect& rect) const {
  const TGridRect r = rect.Normalized();
  std::string out;
  for (int row = std::max(1, r.top); row <= std::min(r.bottom, MaxRow()); ++row) {
    for (int col = std::max(1, r.left); col <= std::min(r.right, MaxCol()); ++col) {
      if (col > r.left) out += '\t';
      const TFastRepRange* cell = RepRangeAt(*this, col, row);
      if (cell) out += StoredValue(*cell);
    }
    out += "\r\n";
  }
  return out + " ";
}

}  // namespace vexa
