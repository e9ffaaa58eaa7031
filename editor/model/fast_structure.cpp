// Structural operations of TFastGrid: inserting, deleting and splitting rows
// and columns, merging, borders and clearing. Each records its undo entry
// first and paginates afterwards.
#include <algorithm>

#include "editor/model/fastgrids.h"
#include "editor/model/grid_guards.h"

namespace vexa {

void TFastGrid::InsertRows(int at, int count) {
  if (count <= 0) return;
  at = std::max(1, at);
  // A position past the last row appends the rows by resizing, and the entry names the rows
  // actually added: InsertRows(99, 2) on 12 rows records rows 13..14. A count of 0 or less does
  // nothing.
  if (at > MaxRow()) {
    const int first = MaxRow() + 1;
    RecordUndo({"RI", first, first + count - 1});
    SetSize(MaxCol(), MaxRow() + count);
    return;
  }
  RecordUndo({"RI", at, at + count - 1});
  InsertRowsRaw(at, count);
  Changed();
}

// Makes the change without an undo entry or Changed(); at is clamped to 1..MaxRow() + 1.
void TFastGrid::InsertRowsRaw(int at, int count) {
  at = std::clamp(at, 1, MaxRow() + 1);
  // New rows copy the row they are inserted before; at the end they are fresh.
  const TFastRow* model = at <= MaxRow() ? rows_[at - 1].get() : nullptr;
  std::vector<std::unique_ptr<TFastRow>> fresh;
  for (int i = 0; i < count; ++i) {
    auto row = NewRow();
    if (model) row->CopyAttributesFrom(*model, false);
    fresh.push_back(std::move(row));
  }
  // Collected before rows_ changes, while the rects still give the old positions.
  std::vector<TFastRange*> all = RangesAnchoredIn(1, MaxRow());
  rows_.insert(rows_.begin() + (at - 1), std::make_move_iterator(fresh.begin()),
               std::make_move_iterator(fresh.end()));
  RenumberRows(at);
  for (TFastRange* r : all) {
    // Ranges starting at or below at move down whole. A range crossing at grows instead, e.g. rows
    // 3..6 with two rows inserted at 4 become rows 3..8.
    if (r->rect.top >= at) {
      r->rect.top += count;
      r->rect.bottom += count;
    } else if (r->rect.bottom >= at) {
      // Crosses the insertion point: grows over the new rows.
      r->rect.bottom += count;
      AddToRows(r, at, at + count - 1);
    }
  }
  row_headers_.Inserted(at, count);
  // New rows carry the header_level copied from their model row, so a level at row 4 appears again
  // at rows 4 and 5 while the old entry moves to 6.
  for (int i = at; i < at + count; ++i) row_headers_.SetLevel(i, rows_[i - 1]->header_level);
  ++load_stamp_;
}

void TFastGrid::InsertCols(int at, int count) {
  if (count <= 0) return;
  at = std::max(1, at);
  if (at > MaxCol()) {
    const int first = MaxCol() + 1;
    RecordUndo({"CI", first, first + count - 1});
    SetSize(MaxCol() + count, MaxRow());
    return;
  }
  RecordUndo({"CI", at, at + count - 1});
  InsertColsRaw(at, count);
  Changed();
}

// Only rects and each row's max_right shift: a rect starting at or after at moves right, and one
// crossing at grows.
void TFastGrid::InsertColsRaw(int at, int count) {
  at = std::clamp(at, 1, MaxCol() + 1);
  for (int i = 0; i < count; ++i) cols_.insert(cols_.begin() + (at - 1), NewCol());
  for (auto& row : rows_) {
    if (row->max_right >= at) row->max_right += count;
  }
  for (TFastRange* r : RangesAnchoredIn(1, MaxRow())) {
    if (r->rect.left >= at) {
      r->rect.left += count;
      r->rect.right += count;
    } else if (r->rect.right >= at) {
      r->rect.right += count;
    }
  }
  ++load_stamp_;
}

void TFastGrid::DeleteRows(int from, int to) {
  if (MaxRow() == 0) return;
  from = std::clamp(from, 1, MaxRow());
  to = std::clamp(to, 1, MaxRow());
  if (from > to) std::swap(from, to);
  if (Recording()) {
    // The snapshot also holds every range that reaches into the deleted rows,
    // so that undo restores ranges the deletion only shortened.
    int first = from, last = to;
    for (int r = from; r <= to; ++r) {
      for (const TFastRange* q : rows_[r - 1]->ranges) {
        first = std::min(first, q->rect.top);
        last = std::max(last, q->rect.bottom);
      }
    }
    // DeleteRows(3, 5) records a = 3 and b = 3, followed by the span first..last that the snapshot
    // covers.
    TUndoEntry e{"RD", from, to - from + 1, first, last};
    e.snapshot = TemplateText({1, first, MaxCol(), last}, true);
    RecordUndo(std::move(e));
  }
  DeleteRowsRaw(from, to);
  Changed();
}

void TFastGrid::DeleteRowsRaw(int from, int to) {
  const int count = to - from + 1;
  for (TFastRange* r : RangesAnchoredIn(1, MaxRow())) {
    TGridRect& q = r->rect;
    if (q.bottom < from) continue;
    if (q.top >= from && q.bottom <= to) {
      DestroyRange(r);
      continue;
    }
    if (q.top > to) {
      q.top -= count;
      q.bottom -= count;
      continue;
    }
    // Overlaps the deleted rows and keeps rows outside them.
    RemoveFromRows(r, std::max(q.top, from), std::min(q.bottom, to));
    // Example: a range over rows 3..8 with rows 2..4 deleted keeps 0 rows above and 4 below, so it
    // becomes rows 2..5. A range starting inside the deletion moves its top to from.
    const int keepAbove = std::max(0, from - q.top);
    const int keepBelow = std::max(0, q.bottom - to);
    q.top = std::min(q.top, from);
    q.bottom = q.top + keepAbove + keepBelow - 1;
  }
  // Rows are erased only after every range is adjusted; numbers, header lists and the selection
  // follow.
  rows_.erase(rows_.begin() + (from - 1), rows_.begin() + to);
  RenumberRows(from);
  row_headers_.Deleted(from, to);
  ++load_stamp_;
  ClipSelection();
}

void TFastGrid::DeleteCols(int from, int to) {
  if (MaxCol() == 0) return;
  from = std::clamp(from, 1, MaxCol());
  to = std::clamp(to, 1, MaxCol());
  if (from > to) std::swap(from, to);
  if (Recording()) {
    int first = from, last = to;
    for (const TFastRange* q : RangesAnchoredIn(1, MaxRow())) {
      if (q->rect.right >= from && q->rect.left <= to) {
        first = std::min(first, q->rect.left);
        last = std::max(last, q->rect.right);
      }
    }
    TUndoEntry e{"CD", from, to - from + 1, first, last};
    // The snapshot covers every row, across the columns of all ranges that overlap the deletion.
    e.snapshot = TemplateText({first, 1, last, MaxRow()}, true);
    RecordUndo(std::move(e));
  }
  DeleteColsRaw(from, to);
  Changed();
}

void TFastGrid::DeleteColsRaw(int from, int to) {
  const int count = to - from + 1;
  for (TFastRange* r : RangesAnchoredIn(1, MaxRow())) {
    TGridRect& q = r->rect;
    // Columns before from stay, columns after to move left by count, and columns inside collapse
    // to from - 1; a left edge inside moves to from. If right ends up below left, the range held
    // only deleted columns and is destroyed, e.g. a range on column 1 alone when column 1 goes.
    auto shift = [&](int c) { return c < from ? c : (c > to ? c - count : from - 1); };
    const int left = q.left >= from && q.left <= to ? from : shift(q.left);
    const int right = shift(q.right);
    if (right < left) {
      DestroyRange(r);
      continue;
    }
    q.left = std::max(1, left);
    q.right = right;
  }
  cols_.erase(cols_.begin() + (from - 1), cols_.begin() + to);
  ++load_stamp_;
  ClipSelection();
}

// Split operations record CS with the old cells and, inside the same undo
// group, the column (row) insert and the width (height) changes, so that one
// undo takes the inserted column (row) away again.
void TFastGrid::SplitColumn(int col) {
  // -1 splits every selected column from right to left inside one undo group, so columns not yet
  // split keep their indexes.
  if (col == -1) {
    TUndoGroupGuard group(*this);
    for (int c = selection_.right; c >= selection_.left; --c) SplitColumn(c);
    return;
  }
  if (col < 1 || col > MaxCol()) return;
  TUndoGroupGuard group(*this);
  RecordSnapshot("CS", {col, 1, col, MaxRow()});
  const int width = ColWidth(col);
  // These ranges are collected before the insert, which grows only ranges that cross col + 1.
  // Widening them afterwards gives each row the same look across both halves.
  std::vector<TFastRange*> ending;
  for (TFastRange* r : RangesAnchoredIn(1, MaxRow())) {
    if (r->rect.right == col) ending.push_back(r);
  }
  InsertCols(col + 1, 1);
  for (TFastRange* r : ending) SetRangeColumns(r, r->rect.left, r->rect.right + 1);
  // Width 65 gives 32 and 33; an odd pixel goes to the right half.
  SetColWidth(col, width / 2);
  SetColWidth(col + 1, width - width / 2);
}

void TFastGrid::SplitRow(int row) {
  if (row == -1) {
    TUndoGroupGuard group(*this);
    for (int r = selection_.bottom; r >= selection_.top; --r) SplitRow(r);
    return;
  }
  if (row < 1 || row > MaxRow()) return;
  TUndoGroupGuard group(*this);
  RecordSnapshot("CS", {1, row, MaxCol(), row});
  const int height = RowHeight(row);
  std::vector<TFastRange*> ending;
  for (TFastRange* r : rows_[row - 1]->ranges) {
    if (r->rect.bottom == row) ending.push_back(r);
  }
  InsertRows(row + 1, 1);
  // InsertRows gave the new row the attributes of the row after row, not of row itself; this call
  // copies attributes between the two halves.
  CopyRowAttributes(row + 1, row, false);
  // Ranges ending on row are stretched over the new row and entered in its range list, like the
  // ranges the insert already grew.
  for (TFastRange* r : ending) {
    r->rect.bottom += 1;
    AddToRows(r, row + 1, row + 1);
  }
  // Height 24 gives 12 and 12; an odd pixel goes to the lower half.
  SetRowHeight(row, height / 2);
  SetRowHeight(row + 1, height - height / 2);
}

void TFastGrid::MergeCells(const TGridRect& rect) {
  // The rect is normalized and clipped to the grid, and an empty result records nothing. The rect
  // then grows over every range it touches, so merging {2, 2, 3, 3} next to a block at 3..4 yields
  // {2, 2, 4, 4}.
  TGridRect m = rect.Normalized();
  m = {std::max(1, m.left), std::max(1, m.top), std::min(m.right, MaxCol()), std::min(m.bottom, MaxRow())};
  if (m.right < m.left || m.bottom < m.top) return;
  m = WidenToRanges(m);
  RecordSnapshot("CM", m);
  // An outer edge keeps its line only when every cell along it agrees.
  auto edgeLine = [&](int edge, int fixed, bool vertical) {
    // A cell without a range counts as no line. Cells agree only when both kind and colour match,
    // so a black top line beside a top line coloured 255 leaves the top without a line.
    std::pair<uint8_t, int32_t> line{0, 0};
    const int from = vertical ? m.top : m.left, to = vertical ? m.bottom : m.right;
    for (int i = from; i <= to; ++i) {
      const TFastRange* r = vertical ? RangeAt(fixed, i) : RangeAt(i, fixed);
      std::pair<uint8_t, int32_t> here{0, 0};
      if (r) here = {r->Style().border[edge], r->Style().border_color[edge]};
      if (i == from) line = here;
      else if (here != line) return std::pair<uint8_t, int32_t>{0, 0};
    }
    return line;
  };
  const auto left = edgeLine(edLeft, m.left, true), right = edgeLine(edRight, m.right, true);
  const auto top = edgeLine(edTop, m.top, false), bottom = edgeLine(edBottom, m.bottom, false);
  TFastRange* merged = EnsureRange(m);
  auto style = merged->Style().Clone();
  style->border[edLeft] = left.first, style->border_color[edLeft] = left.second;
  style->border[edRight] = right.first, style->border_color[edRight] = right.second;
  style->border[edTop] = top.first, style->border_color[edTop] = top.second;
  style->border[edBottom] = bottom.first, style->border_color[edBottom] = bottom.second;
  // Resolved through the style table, so an equal existing entry is reused.
  merged->style_ = FindOrAddStyle(std::move(style));
  Changed();
}

// Sets one edge on every cell of rect, creating single-cell ranges where none exist. Cells that
// already have that kind and colour keep their style entry. Records no undo entry of its own.
void TFastGrid::ApplyBorder(const TGridRect& rect, int edge, uint8_t kind, int32_t color) {
  for (int row = rect.top; row <= rect.bottom; ++row) {
    for (int col = rect.left; col <= rect.right; ++col) {
      TFastRange* r = RangeAt(col, row);
      if (!r) r = EnsureRange({col, row, col, row});
      if (r->Style().border[edge] == kind && r->Style().border_color[edge] == color) continue;
      auto style = r->Style().Clone();
      style->border[edge] = kind;
      style->border_color[edge] = color;
      r->style_ = FindOrAddStyle(std::move(style));
    }
  }
}

void TFastGrid::UnmergeCells(const TGridRect& rect) {
  const TGridRect u = rect.Normalized();
  std::vector<TFastRange*> touched;
  for (int row = std::max(1, u.top); row <= std::min(u.bottom, MaxRow()); ++row) {
    for (TFastRange* r : rows_[row - 1]->ranges) {
      // Only ranges larger than one cell count, and each one counts once, since a range sits in
      // the list of every row it covers.
      if (r->rect.Intersects(u) && (r->rect.Width() > 1 || r->rect.Height() > 1) &&
          std::find(touched.begin(), touched.end(), r) == touched.end())
        touched.push_back(r);
    }
  }
  // When there is nothing to unmerge, nothing is recorded.
  if (touched.empty()) return;
  TGridRect snap = u;
  for (TFastRange* r : touched) snap = snap.United(r->rect);
  RecordSnapshot("CS", snap);
  for (TFastRange* r : touched) {
    const TGridRect old = r->rect;
    const uint8_t rk = r->Style().border[edRight], bk = r->Style().border[edBottom];
    const int32_t rc = r->Style().border_color[edRight], bc = r->Style().border_color[edBottom];
    // The range keeps only its top-left cell; it leaves the lists of its other rows, and those
    // cells become empty.
    RemoveFromRows(r, old.top + 1, old.bottom);
    r->rect = {old.left, old.top, old.left, old.top};
    // The outer right and bottom lines move to the cells along those edges.
    if (old.right > old.left) ApplyBorder({old.left, old.top, old.left, old.top}, edRight, 0, 0);
    if (old.bottom > old.top) ApplyBorder({old.left, old.top, old.left, old.top}, edBottom, 0, 0);
    if (rk != 0) ApplyBorder({old.right, old.top, old.right, old.bottom}, edRight, rk, rc);
    if (bk != 0) ApplyBorder({old.left, old.bottom, old.right, old.bottom}, edBottom, bk, bc);
  }
  Changed();
}

// Kinds: 0 outline, 1 every edge, 2 top, 7 bottom, 3 left, 8 right, 5 inner edges, 4 inner
// horizontal, 9 inner vertical, 6 clear. Edges are set to kind 1 in clBlack and are cleared only
// by 6; other values change no edge.
void TFastGrid::SetBorders(const TGridRect& rect, int which) {
  TGridRect b = rect.Normalized();
  b = {std::max(1, b.left), std::max(1, b.top), std::min(b.right, MaxCol()), std::min(b.bottom, MaxRow())};
  if (b.right < b.left || b.bottom < b.top) return;
  RecordSnapshot("CS", b);
  // The stamp marks ranges already handled, so a merged range met at several of its cells is
  // changed only once.
  const int stamp = NextLoadStamp();
  for (int row = b.top; row <= b.bottom; ++row) {
    for (int col = b.left; col <= b.right; ++col) {
      TFastRange* r = RangeAt(col, row);
      if (!r) r = EnsureRange({col, row, col, row});
      if (r->stamp == stamp) continue;
      r->stamp = stamp;
      const TGridRect& q = r->rect;
      // The edge tests use the range's rect, so a merged range that reaches the rect's edge counts
      // as lying on that edge.
      const bool atLeft = q.left <= b.left, atRight = q.right >= b.right;
      const bool atTop = q.top <= b.top, atBottom = q.bottom >= b.bottom;
      bool e[4] = {false, false, false, false};
      switch (which) {
        case 0: e[edLeft] = atLeft, e[edRight] = atRight, e[edTop] = atTop, e[edBottom] = atBottom; break;
        case 1: e[0] = e[1] = e[2] = e[3] = true; break;
        case 2: e[edTop] = atTop; break;
        case 7: e[edBottom] = atBottom; break;
        case 3: e[edLeft] = atLeft; break;
        case 8: e[edRight] = atRight; break;
        case 5: e[edLeft] = !atLeft, e[edRight] = !atRight, e[edTop] = !atTop, e[edBottom] = !atBottom; break;
        case 4: e[edTop] = !atTop, e[edBottom] = !atBottom; break;
        case 9: e[edLeft] = !atLeft, e[edRight] = !atRight; break;
        default: break;
      }
      auto style = r->Style().Clone();
      for (int i = 0; i < 4; ++i) {
        if (which == 6) {
          style->border[i] = 0;
          style->border_color[i] = 0;
        } else if (e[i]) {
          style->border[i] = 1;
          style->border_color[i] = clBlack;
        }
      }
      r->style_ = FindOrAddStyle(std::move(style));
    }
  }
  Changed();
}

void TFastGrid::ClearRect(const TGridRect& rect) {
  const TGridRect c = rect.Normalized();
  std::vector<TFastRange*> doomed;
  // Only ranges lying between the rect's left and right columns are destroyed; a range sticking
  // out sideways stays. When none are destroyed, no entry is recorded.
  for (TFastRange* r : RangesAnchoredIn(c.top, c.bottom)) {
    if (r->rect.left >= c.left && r->rect.right <= c.right) doomed.push_back(r);
  }
  if (doomed.empty()) return;
  RecordSnapshot("RC", c);
  for (TFastRange* r : doomed) DestroyRange(r);
  Changed();
}

// Also raises max_right of every row the range covers; it never lowers it.
void TFastGrid::SetRangeColumns(TFastRange* range, int left, int right) {
  range->rect.left = left;
  range->rect.right = right;
  for (int row = std::max(1, range->rect.top); row <= std::min(range->rect.bottom, MaxRow()); ++row)
    rows_[row - 1]->max_right = std::max(rows_[row - 1]->max_right, right);
}

// Moves the line between col and col + 1 by delta pixels, in rows top..bottom only. delta is
// clamped so both columns keep at least one pixel: with widths 64 and 64 it stays within -63..63.
// col needs a right neighbour, and rows are clipped to the grid.
void TFastGrid::MoveColumnBorderInRows(int col, int delta, int top, int bottom) {
  top = std::max(1, top);
  bottom = std::min(bottom, MaxRow());
  if (col < 1 || col >= MaxCol() || top > bottom) return;
  const int leftWidth = ColWidth(col), rightWidth = ColWidth(col + 1);
  delta = std::clamp(delta, 1 - leftWidth, rightWidth - 1);
  if (delta == 0) return;
  // The splits, width changes and range moves form one undo group under one update lock.
  TUpdateGuard update(*this);
  TUndoGroupGuard group(*this);
  // The new border gets a column boundary of its own: the column it falls
  // into is split there (every row keeps its look, ranges ending on the
  // split column grow over the new one). Column m then lies between the
  // old and the new border.
  const int m = col + 1;
  if (delta > 0) {
    // Example: delta 20 on widths 64 and 64 splits column col + 1, then makes the new strip m 20
    // pixels wide and the rest 44.
    SplitColumn(col + 1);
    SetColWidth(col + 1, delta);
    SetColWidth(col + 2, rightWidth - delta);
  } else {
    // Moving left splits col instead: col keeps leftWidth + delta and m takes -delta, e.g. 44 and
    // 20 for delta -20.
    SplitColumn(col);
    SetColWidth(col, leftWidth + delta);
    SetColWidth(col + 1, -delta);
  }
  // Taken after the split, across the whole width of the rows being edited.
  RecordSnapshot("CS", {1, top, MaxCol(), bottom});
  auto inside = [&](const TFastRange* r) { return !r || (r->rect.top >= top && r->rect.bottom <= bottom); };
  for (int row = top; row <= bottom; ++row) {
    // Moving right, m passes from the right side of the border to the left
    // side; moving left, the other way round.
    TFastRange* left = RangeAt(delta > 0 ? col : m, row);
    TFastRange* right = RangeAt(m + (delta > 0 ? 0 : 1), row);
    // A missing range counts as inside. A range reaching above top or below bottom is left alone,
    // as is a row where one range covers both sides.
    if (left == right || !inside(left) || !inside(right)) continue;
    if (delta > 0) {
      // Moving right, the right range gives up m and the left range takes it. With no left range,
      // a new range joins col and m.
      if (right) SetRangeColumns(right, m + 1, right->rect.right);
      if (left) SetRangeColumns(left, left->rect.left, m);
      else if (right) EnsureRange({col, row, m, row});
    } else {
      // Moving left, the left range gives up m to the right range. With no right range, m and m +
      // 1 become one new range.
      if (left) SetRangeColumns(left, left->rect.left, col);
      if (right) SetRangeColumns(right, m, right->rect.right);
      else if (left) EnsureRange({m, row, m + 1, row});
    }
  }
  Changed();
}

}  // namespace vexa
