/*
 * Lays out a scrolled grid view in pixels. TFastGridViewSource answers size, header-band,
 * page-break and cell-level questions from a TFastGrid, and TFastView turns those answers into
 * ordered segment lists for rows and columns. One Layout routine runs per axis and emits, in
 * order, the header, the leading bands, the scrolled indices, an optional partly shown index, the
 * trailing bands and the tail, each with its pixel offset. Rows must be laid out before columns,
 * because column bands come from the levels of the rows on screen. Setters store their value, lay
 * out again unless an update lock is held, and report through OnChange; the geometry queries only
 * read the two segment lists.
 */
#include "editor/model/fastview.h"

#include <algorithm>

#include "editor/model/fastgrids.h"

namespace vexa {

// ---- the grid as a view source

int TFastGridViewSource::ColumnWidth(int col) const { return grid_.ColWidth(col); }
int TFastGridViewSource::RowHeight(int row) const { return grid_.RowHeight(row); }
int TFastGridViewSource::HighestColumn() const { return grid_.MaxCol(); }
int TFastGridViewSource::HighestRow() const { return grid_.MaxRow(); }
const TFastHeaders& TFastGridViewSource::RowHeaders() const { return grid_.RowHeaders(); }

bool TFastGridViewSource::PageBreakBefore(int row) const {
  // Any break kind counts, automatic breaks included; rows outside the grid report none.
  return row >= 1 && row <= grid_.MaxRow() && grid_.Row(row).page_break != pbNone;
}

void TFastGridViewSource::ForEachCellLevel(int row, const std::function<void(int, int)>& fn) const {
  if (row < 1 || row > grid_.MaxRow()) return;
  // A range covering several rows is listed in each of them, so it reports its level in every one
  // of them. Each of its columns gets the level: a level-2 range over columns 3..5 calls fn(3,2),
  // fn(4,2) and fn(5,2).
  for (const TFastRange* q : grid_.Row(row).ranges) {
    if (q->level == 0) continue;
    for (int c = q->rect.left; c <= q->rect.right; ++c) fn(c, q->level);
  }
}

// ---- layout of one axis

struct TFastView::Axis {
  bool rows = false;
  // client is the whole extent of the axis. header and tail are fixed margins at its two ends.
  // highest is the last index, and 0 for an empty axis.
  int client = 0, header = 0, tail = 0, highest = 0;
  std::function<int(int)> size;
  std::function<void(int, std::vector<int>&)> leading;   // bands before a first index
  std::function<void(int, std::vector<int>&)> trailing;  // bands after a last index
  std::function<bool(int)> breakBefore;                   // page mode (rows)
  unsigned headerKind = 0, tailKind = 0, leadKind = 0, trailKind = 0, firstKind = 0, lastKind = 0,
           partialKind = 0;
};

TFastView::TFastView(const IFastViewGrid& grid) : grid_(grid) {}

// requestFirst is used only when forcedLast is 0; a positive forcedLast asks for a view that ends
// at that index instead.
void TFastView::Layout(const Axis& ax, int requestFirst, int forcedLast, std::vector<TViewSegment>& out) {
  std::vector<int> lead, trail;
  auto sum = [&](const std::vector<int>& v) {
    int s = 0;
    for (int i : v) s += ax.size(i);
    return s;
  };
  // Each call refills lead and trail for the given first and last, so the lists always hold the
  // bands of the latest call.
  auto space = [&](int first, int last) {
    lead.clear();
    trail.clear();
    ax.leading(first, lead);
    ax.trailing(last, trail);
    return ax.client - ax.header - ax.tail - sum(lead) - sum(trail);
  };
  // Both walks count an index as fitting when its size is not larger than the
  // space left, so the view fills exactly and the last index is reachable.
  // Disagreeing guesses: rows settle on the average of the last two.
  auto settle = [&](int guess, int previous) { return ax.rows ? (guess + previous) / 2 : guess; };

  // The first index from which everything up to `last` fits.
  auto firstForLast = [&](int last) {
    // The leading bands depend on the first index being searched for, so the walk is repeated
    // until it reaches a fixed point, for at most six rounds. Example: client 100, header 20, no
    // bands, every size 30, last 10. The 80 pixels take indices 10 and 9, so first is 9; the
    // second round, started at 9, gives 9 again and returns.
    int guess = last, previous = last;
    for (int round = 0; round < 6; ++round) {
      int rem = space(guess, last);
      int i = last;
      while (i >= 1) {
        const int s = ax.size(i);
        if (s > rem) break;
        rem -= s;
        --i;
      }
      // When even `last` does not fit, i stays at last, so first is last and the view never starts
      // after its end.
      const int first = std::min(last, i + 1);
      if (first == guess) return first;
      previous = guess;
      guess = first;
    }
    return settle(guess, previous);
  };
  // The last index that fits after `first` (first - 1 when not even it fits).
  auto lastForFirst = [&](int first) {
    int guess = first, previous = first;
    for (int round = 0; round < 6; ++round) {
      int rem = space(first, guess);
      int i = first;
      while (i <= ax.highest) {
        const int s = ax.size(i);
        if (s > rem) break;
        rem -= s;
        ++i;
      }
      // This is first-1 when the first index alone is too large; the output then shows that index
      // only as a partial segment.
      const int last = i - 1;
      if (last == guess) return last;
      previous = guess;
      guess = last;
    }
    return settle(guess, previous);
  };

  int first = 1, last = 0;
  if (ax.highest >= 1) {
    if (forcedLast > 0) {
      // If more than forcedLast fits when starting from index 1, the view starts at 1 instead of
      // scrolling. For example, forcedLast 3 with 20 rows fitting gives last 20.
      last = std::max(std::min(forcedLast, ax.highest), lastForFirst(1));
      last = std::min(last, ax.highest);
      first = firstForLast(last);
    } else {
      first = std::clamp(requestFirst, 1, ax.highest);
      // With fit_end_ set, first never passes the index from which the last index still fits, so
      // scrolling stops once the end is on screen.
      if (fit_end_) first = std::min(first, firstForLast(ax.highest));
      last = lastForFirst(first);
    }
    if (ax.breakBefore) {
      // The scan starts at first+2, so a break before first+1 is ignored and at least two indices
      // stay on a page when they fit. The first later break ends the page just before it.
      for (int r = first + 2; r <= last; ++r) {
        if (ax.breakBefore(r)) {
          last = r - 1;
          break;
        }
      }
    }
  }

  // Computed for the final first and last, which also leaves lead and trail holding their bands.
  // left is the unused space; page mode forces it to 0, so no partial index follows a page.
  int left = space(first, last);
  for (int i = first; i <= last; ++i) left -= ax.size(i);
  if (page_mode_) left = 0;

  out.clear();
  int offset = 0;
  // offset is the running sum of shown sizes, so segments lie end to end in output order; full
  // keeps the unclipped size.
  auto add = [&](int index, unsigned kind, int shown, int full) {
    out.push_back({index, kind, offset, shown, full});
    offset += shown;
  };
  add(0, ax.headerKind, ax.header, ax.header);
  for (int i : lead) add(i, ax.leadKind, ax.size(i), ax.size(i));
  for (int i = first; i <= last; ++i) {
    unsigned kind = 0;
    // A single shown index carries both the first and the last kind.
    if (i == first) kind |= ax.firstKind;
    if (i == last) kind |= ax.lastKind;
    add(i, kind, ax.size(i), ax.size(i));
  }
  const int next = last + 1;
  // The next index is shown clipped to the leftover space unless it is already a trailing band.
  // For example, 25 pixels left before a 40-pixel row give shown 25 and full 40.
  if (ax.highest >= 1 && last < ax.highest && left > 0 &&
      std::find(trail.begin(), trail.end(), next) == trail.end()) {
    add(next, ax.partialKind, std::min(left, ax.size(next)), ax.size(next));
  }
  for (int i : trail) add(i, ax.trailKind, ax.size(i), ax.size(i));
  // The tail sits right after the last segment, not at the client edge.
  add(kTailIndex, ax.tailKind, ax.tail, ax.tail);
}

void TFastView::LayoutRows(int requestFirst, int forcedLast) {
  Axis ax;
  ax.rows = true;
  ax.client = client_height_;
  ax.header = col_header_height_;
  ax.tail = tail_height_;
  ax.highest = grid_.HighestRow();
  ax.size = [this](int r) { return grid_.RowHeight(r); };
  const TFastHeaders& headers = grid_.RowHeaders();
  // The lambdas hold `headers` by reference and are used only inside the Layout call below.
  // Trailing bands need both track_headers_ and bottom_bands_.
  ax.leading = [&](int first, std::vector<int>& out) {
    if (track_headers_) headers.LeadingBands(first, out);
  };
  ax.trailing = [&](int last, std::vector<int>& out) {
    if (track_headers_ && bottom_bands_) headers.TrailingBands(last, out);
  };
  if (page_mode_) ax.breakBefore = [this](int r) { return grid_.PageBreakBefore(r); };
  ax.headerKind = skRowHeader;
  ax.tailKind = skRowTail;
  ax.leadKind = skRowLeading;
  ax.trailKind = skRowTrailing;
  ax.firstKind = skRowFirst;
  ax.lastKind = skRowLast;
  ax.partialKind = skRowPartial;
  Layout(ax, requestFirst, forcedLast, rows_);
}

void TFastView::LayoutColumns(int requestFirst, int forcedLast) {
  // Column bands come from the levels of the cells in the rows on screen.
  std::vector<TFastHeaders> perRow;
  if (track_headers_) {
    // Takes every row segment except the header and the tail, so band rows and the partial row
    // also count. This reads rows_, so LayoutRows must have run first.
    for (const TViewSegment& s : rows_) {
      if (s.index == 0 || s.index == kTailIndex) continue;
      TFastHeaders h;
      grid_.ForEachCellLevel(s.index, [&](int col, int level) { h.SetLevel(col, level); });
      if (!h.Empty()) perRow.push_back(std::move(h));
    }
  }
  // Sorts and deduplicates only what was appended since `from`, merging the bands of all rows into
  // one list.
  auto unite = [](std::vector<int>& out, size_t from) {
    std::sort(out.begin() + from, out.end());
    out.erase(std::unique(out.begin() + from, out.end()), out.end());
  };
  Axis ax;
  ax.client = client_width_;
  ax.header = row_header_width_;
  ax.tail = tail_width_;
  ax.highest = grid_.HighestColumn();
  ax.size = [this](int c) { return grid_.ColumnWidth(c); };
  ax.leading = [&](int first, std::vector<int>& out) {
    const size_t from = out.size();
    for (const auto& h : perRow) h.LeadingBands(first, out);
    unite(out, from);
  };
  ax.trailing = [&](int last, std::vector<int>& out) {
    const size_t from = out.size();
    for (const auto& h : perRow) h.TrailingBands(last, out);
    unite(out, from);
  };
  ax.headerKind = skColHeader;
  ax.tailKind = skColTail;
  ax.leadKind = skColLeading;
  ax.trailKind = skColTrailing;
  ax.firstKind = skColFirst;
  ax.lastKind = skColLast;
  ax.partialKind = skColPartial;
  Layout(ax, requestFirst, forcedLast, cols_);
}

// ---- state changes

void TFastView::Changed() {
  if (OnChange) OnChange(*this);
}

void TFastView::Refresh() {
  // While locked, the stored requests are kept and EndUpdate lays out once.
  if (lock_ > 0) return;
  LayoutRows(first_row_request_, 0);
  LayoutColumns(first_col_request_, 0);
  Changed();
}

void TFastView::EndUpdate() {
  // Without a held lock the call does nothing.
  if (lock_ > 0 && --lock_ == 0) Refresh();
}

void TFastView::SetClientWidth(int pixels) {
  client_width_ = std::max(0, pixels);
  if (lock_ > 0) return;
  // The width affects only columns, so rows keep their layout.
  LayoutColumns(first_col_request_, 0);
  Changed();
}

void TFastView::SetClientHeight(int pixels) {
  client_height_ = std::max(0, pixels);
  // The height changes which rows are on screen, and therefore the column bands, so both axes are
  // laid out.
  Refresh();
}

void TFastView::SetMargins(int rowHeaderWidth, int colHeaderHeight, int tailWidth, int tailHeight) {
  row_header_width_ = rowHeaderWidth;
  col_header_height_ = colHeaderHeight;
  tail_width_ = tailWidth;
  tail_height_ = tailHeight;
  Refresh();
}

void TFastView::SetPageMode(bool on) {
  page_mode_ = on;
  Refresh();
}

void TFastView::SetBottomBands(bool on) {
  bottom_bands_ = on;
  Refresh();
}

void TFastView::SetFitTheEnd(bool on) {
  fit_end_ = on;
  Refresh();
}

void TFastView::SetTrackHeaders(bool on) {
  track_headers_ = on;
  Refresh();
}

void TFastView::ScrollToColumn(int first) {
  first_col_request_ = std::max(1, first);
  if (lock_ > 0) return;
  LayoutColumns(first_col_request_, 0);
  Changed();
}

void TFastView::ScrollToRow(int first) {
  first_row_request_ = std::max(1, first);
  Refresh();
}

void TFastView::ShowLastColumn(int col) {
  if (lock_ > 0) return;
  // The first column the layout chose becomes the scroll request, so later refreshes keep this
  // view. While locked, the call is dropped and EndUpdate does not replay it.
  LayoutColumns(0, std::max(1, col));
  first_col_request_ = FirstColumn();
  Changed();
}

void TFastView::ShowLastRow(int row) {
  if (lock_ > 0) return;
  LayoutRows(0, std::max(1, row));
  first_row_request_ = FirstRow();
  // Columns follow because their bands depend on the new rows.
  LayoutColumns(first_col_request_, 0);
  Changed();
}

// Returns the index of the first segment with any bit of `flag` set, or 1 when no segment has one.
int TFastView::FirstScrolled(const std::vector<TViewSegment>& segs, unsigned flag) {
  for (const auto& s : segs) {
    if (s.kind & flag) return s.index;
  }
  return 1;
}

// ---- geometry

namespace {

const TViewSegment* SegmentAt(const std::vector<TViewSegment>& segs, int pos) {
  for (const auto& s : segs) {
    // The interval is half-open, and a partial segment covers only its shown pixels.
    if (pos >= s.offset && pos < s.offset + s.size) return &s;
  }
  return nullptr;
}

const TViewSegment* SegmentOf(const std::vector<TViewSegment>& segs, int index) {
  for (const auto& s : segs) {
    // Index 0 matches the header segment, so the extent of column 0 is the header's.
    if (s.index == index) return &s;
  }
  return nullptr;
}

// Pixel extent of an index: its segment, or its place counted from the
// nearest scrolled segment.
std::pair<int, int> Extent(const std::vector<TViewSegment>& segs, int index, const std::function<int(int)>& size) {
  if (const TViewSegment* s = SegmentOf(segs, index)) return {s->offset, s->offset + s->size};
  const TViewSegment* nearest = nullptr;
  for (const auto& s : segs) {
    if (s.index == 0 || s.index == kTailIndex) continue;
    // On a tie, the earlier segment is kept.
    if (!nearest || std::abs(s.index - index) < std::abs(nearest->index - index)) nearest = &s;
  }
  // With no scrolled or band segment, the index is placed at 0.
  if (!nearest) return {0, size(index)};
  if (index < nearest->index) {
    int x = nearest->offset;
    for (int i = index; i < nearest->index; ++i) x -= size(i);
    return {x, x + size(index)};
  }
  // Counts from the full end of the nearest segment, not its shown end, so indices past a partial
  // one land where they would if it were whole. Example: nearest index 5 at offset 100 with full
  // 30, and every size 20, gives index 8 the span 170..190.
  int x = nearest->offset + nearest->full;
  for (int i = nearest->index + 1; i < index; ++i) x += size(i);
  return {x, x + size(index)};
}

TPixelRect Strip(const std::vector<TViewSegment>& segs, unsigned kind, bool horizontal, int otherEnd) {
  int from = -1, to = -1;
  for (const auto& s : segs) {
    // The strip runs from the first segment with the kind to the end of the last one, across the
    // whole other axis. With no such segment the result is a default rectangle.
    if (s.kind & kind) {
      if (from < 0) from = s.offset;
      to = s.offset + s.size;
    }
  }
  if (from < 0) return {};
  return horizontal ? TPixelRect{from, 0, to, otherEnd} : TPixelRect{0, from, otherEnd, to};
}

}  // namespace

TGridCell TFastView::CellAt(int x, int y) const {
  const TViewSegment* c = SegmentAt(cols_, x);
  const TViewSegment* r = SegmentAt(rows_, y);
  // The header (index 0), the tail and pixels outside every segment all map to 0.
  auto index = [](const TViewSegment* s) { return !s || s->index == kTailIndex ? 0 : s->index; };
  return {index(c), index(r)};
}

TPixelRect TFastView::CellRect(TGridCell cell, bool toRightEnd, bool toBottomEnd) const {
  const auto [l, r] = Extent(cols_, cell.col, [this](int c) { return grid_.ColumnWidth(c); });
  const auto [t, b] = Extent(rows_, cell.row, [this](int row) { return grid_.RowHeight(row); });
  // toRightEnd and toBottomEnd stretch the edge to the client size.
  return {l, t, toRightEnd ? client_width_ : r, toBottomEnd ? client_height_ : b};
}

bool TFastView::IsFullyVisible(TGridCell cell) const {
  const TViewSegment* c = SegmentOf(cols_, cell.col);
  const TViewSegment* r = SegmentOf(rows_, cell.row);
  // Both the column and the row must be on screen, and neither may be clipped.
  return c && r && !(c->kind & skColPartial) && !(r->kind & skRowPartial);
}

std::pair<int, int> TFastView::ScrollOffsets(const TGridRect& range) const {
  int dx = 0, dy = 0;
  for (const auto& s : cols_) {
    // Gives the hidden pixels of a partial column inside the range: full 40 with shown 15 gives
    // 25. The value is 0 when there is no partial index or it lies outside the range.
    if ((s.kind & skColPartial) && s.index >= range.left && s.index <= range.right) dx = s.full - s.size;
  }
  for (const auto& s : rows_) {
    if ((s.kind & skRowPartial) && s.index >= range.top && s.index <= range.bottom) dy = s.full - s.size;
  }
  return {dx, dy};
}

TPixelRect TFastView::ScrolledArea() const {
  auto span = [](const std::vector<TViewSegment>& segs, unsigned scrolledKinds) {
    int from = -1, to = -1;
    for (const auto& s : segs) {
      // Scrolled indices between the first and the last carry kind 0, so they count here; band
      // segments have their own kinds, and the header and tail are excluded by index.
      const bool scrolled = (s.kind & scrolledKinds) || s.kind == 0;
      if (scrolled && s.index != 0 && s.index != kTailIndex) {
        if (from < 0) from = s.offset;
        to = s.offset + s.size;
      }
    }
    // Returns {0,0} when no scrolled segment exists.
    return std::pair<int, int>{std::max(0, from), std::max(0, to)};
  };
  const auto [l, r] = span(cols_, skColFirst | skColLast | skColPartial);
  const auto [t, b] = span(rows_, skRowFirst | skRowLast | skRowPartial);
  return {l, t, r, b};
}

TPixelRect TFastView::LeadingColumnStrip() const { return Strip(cols_, skColLeading, true, client_height_); }
TPixelRect TFastView::LeadingRowStrip() const { return Strip(rows_, skRowLeading, false, client_width_); }
TPixelRect TFastView::TrailingColumnStrip() const { return Strip(cols_, skColTrailing, true, client_height_); }
TPixelRect TFastView::TrailingRowStrip() const { return Strip(rows_, skRowTrailing, false, client_width_); }

void TFastView::WalkCells(const std::function<void(int, int, const TPixelRect&, unsigned)>& visitor,
                          const TPixelRect* clip) const {
  auto touches = [](const TViewSegment& s, int from, int to) {
    // Allows one pixel of slack on each side, so segments that only meet the clip edge are visited
    // too.
    return s.offset + s.size >= from - 1 && s.offset <= to + 1;
  };
  for (const auto& r : rows_) {
    if (clip && !touches(r, clip->top, clip->bottom)) continue;
    for (const auto& c : cols_) {
      if (clip && !touches(c, clip->left, clip->right)) continue;
      // Every row segment is crossed with every column segment, the header, band and tail segments
      // included. The rectangle uses shown sizes, and the two kinds are combined with OR.
      visitor(c.index, r.index, {c.offset, r.offset, c.offset + c.size, r.offset + r.size}, c.kind | r.kind);
    }
  }
}

}  // namespace vexa
