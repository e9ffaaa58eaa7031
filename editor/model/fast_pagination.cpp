// Pagination of TFastGrid: automatic vertical breaks and horizontal pages.
#include <algorithm>

#include "editor/model/fastgrids.h"

namespace vexa {

// Stores the column span covered by this row's ranges whose level is positive; 0 in both means
// there is none. HorizontalPages repeats those columns.
void TFastGrid::RecomputeLevelExtent(int row) {
  if (row < 1 || row > MaxRow()) return;
  TFastRow& r = *rows_[row - 1];
  r.level_left = r.level_right = 0;
  for (const TFastRange* q : r.ranges) {
    if (q->level <= 0) continue;
    if (r.level_left == 0 || q->rect.left < r.level_left) r.level_left = q->rect.left;
    r.level_right = std::max(r.level_right, q->rect.right);
  }
}

void TFastGrid::Paginate() {
  // Skipped while printing or while an update lock is held.
  if (printing_ || update_lock_ > 0) return;
  const int pageHeight = page_height_;
  int used = 0, headerHeight = 0;
  int reach = 0;  // the last row reached by a range of an earlier row
  for (int row = 1; row <= MaxRow(); ++row) {
    TFastRow& r = *rows_[row - 1];
    // A merged block is kept on one page: its rows count with its first row.
    int h = 0;
    // Rows inside a block begun on an earlier row (row <= reach) get h = 0 and are treated like
    // hidden rows.
    if (RowHeight(row) > 0 && IsRowPrinted(row) && row > reach) {
      int bottom = row;
      for (const TFastRange* q : r.ranges) bottom = std::max(bottom, q->rect.bottom);
      for (int k = row; k <= bottom; ++k) h += RowHeight(k);
    }
    for (const TFastRange* q : r.ranges) reach = std::max(reach, q->rect.top == row ? q->rect.bottom : 0);
    if (row > 1 && EndsSection(row - 1)) headerHeight = 0;
    if (IsRepeatedHeaderRow(row)) headerHeight += RowHeight(row);
    if (h == 0 || pageHeight <= 0) {
      if (r.page_break == pbAuto) r.page_break = pbNone;
      continue;
    }
    if (r.page_break == pbManual || r.page_break == pbManualSection) {
      used = h + headerHeight;
    } else if (used + h + 10 >= pageHeight && used > headerHeight) {
      r.page_break = pbAuto;
      used = h + headerHeight;
    } else {
      r.page_break = pbNone;
      used += h;
    }
  }
}

std::vector<int> TFastGrid::HorizontalPages(int row) const {
  std::vector<int> pages;
  if (MaxCol() == 0) return pages;
  int levelWidth = 0;
  if (row >= 1 && row <= MaxRow()) {
    const TFastRow& r = Row(row);
    for (int c = r.level_left; c >= 1 && c <= r.level_right; ++c) levelWidth += ColWidth(c);
  }
  pages.push_back(1);
  int sum = 0;
  for (int c = 1; c <= MaxCol(); ++c) {
    const int w = ColWidth(c);
    // The check sum > 0 gives a column wider than the page a page of its own. At most 100 page
    // starts are kept.
    if (sum + w > page_width_ && sum > 0) {
      if (pages.size() == 100) break;
      pages.push_back(c);
      // The next page starts already holding the width of the level columns it repeats.
      sum = levelWidth;
    }
    sum += w;
  }
  return pages;
}

}  // namespace vexa
