// Current cell and selection rules of TFastGrid.
#include <algorithm>

#include "editor/model/fastgrids.h"

namespace vexa {

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

void TFastGrid::MoveTo(int col, int row) {
  if (MaxCol() == 0 || MaxRow() == 0) return;
  // Direction is taken from the unclamped target, so moving from (1, 1) to (99, -5) counts as
  // right and up.
  const int dc = Sign(col - current_.col), dr = Sign(row - current_.row);
  col = std::clamp(col, 1, MaxCol());
  row = std::clamp(row, 1, MaxRow());
  // Moving out of a merged range from inside it jumps past its far edge.
  if (const TFastRange* from = RangeAt(current_.col, current_.row); from && from->rect.Contains(col, row)) {
    // Example: from (4, 5) in the block over columns 4..6 of rows 5..6, a step to (5, 5) lands on
    // column 7 and a step to (4, 6) lands on row 7.
    if (dc > 0) col = from->rect.right + 1;
    if (dc < 0) col = from->rect.left - 1;
    if (dr > 0) row = from->rect.bottom + 1;
    if (dr < 0) row = from->rect.top - 1;
    col = std::clamp(col, 1, MaxCol());
    row = std::clamp(row, 1, MaxRow());
  }
  // Hidden columns and rows are passed over in the direction of travel, or
  // back towards 1 at the edge.
  auto skip = [](int pos, int dir, int max, auto hidden) {
    const int step = dir < 0 ? -1 : 1;
    int p = pos;
    while (p >= 1 && p <= max && hidden(p)) p += step;
    if (p >= 1 && p <= max) return p;
    // Example: row 10 is hidden and last, and the move goes down. The forward scan leaves the
    // grid, so the scan back from 10 stops at 9. If every position is hidden, the original
    // position is returned.
    for (p = pos; p >= 1 && hidden(p); --p) {
    }
    if (p >= 1) return p;
    for (p = pos; p <= max && hidden(p); ++p) {
    }
    return p <= max ? p : pos;
  };
  col = skip(col, dc, MaxCol(), [this](int c) { return !Col(c).visible; });
  row = skip(row, dr, MaxRow(), [this](int r) { return !IsRowShown(r); });
  // The cell's rect may be a merged block, whose top-left cell becomes current, so a move into (5,
  // 6) of a block anchored at (4, 5) lands on (4, 5).
  const TGridRect cell = CellRect(col, row);
  current_ = {cell.left, cell.top};
  sel_anchor_ = current_;
  SetSelection(cell, true);
}

TGridRect TFastGrid::WidenToRanges(const TGridRect& rect) const {
  TGridRect s = rect;
  // Repeats until no range grows the rect, because each growth can bring further ranges into
  // reach.
  for (bool grown = true; grown;) {
    grown = false;
    for (int row = std::max(1, s.top); row <= std::min(s.bottom, MaxRow()); ++row) {
      for (const TFastRange* r : Row(row).ranges) {
        if (r->rect.Intersects(s) && !s.Contains(r->rect)) {
          s = s.United(r->rect);
          grown = true;
        }
      }
    }
  }
  return s;
}

void TFastGrid::SetSelection(const TGridRect& rect, bool exact) {
  if (MaxCol() == 0 || MaxRow() == 0) return;
  TGridRect s = rect.Normalized();
  s = {std::clamp(s.left, 1, MaxCol()), std::clamp(s.top, 1, MaxRow()), std::clamp(s.right, 1, MaxCol()),
       std::clamp(s.bottom, 1, MaxRow())};
  // A selection spanning every column or every row is kept as given, without widening.
  const bool wholeRows = s.left == 1 && s.right == MaxCol();
  const bool wholeCols = s.top == 1 && s.bottom == MaxRow();
  if (!exact && !wholeRows && !wholeCols) s = WidenToRanges(s);
  const TGridRect old = selection_;
  selection_ = s;
  if (!(old == s)) {
    Invalidate(old);
    Invalidate(s);
  }
  // Fires on every call, even when the selection did not change.
  if (OnSelectionChanged) OnSelectionChanged(*this, selection_, current_);
}

}  // namespace vexa
