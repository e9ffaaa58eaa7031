/*
 * The grid model keeps columns, rows, ranges (merged or styled cells) and a table of shared styles
 * that ranges point into; entry 0 of that table is the default style. Each range is a heap object
 * listed in every row it spans, and each row keeps a max_right value so lookups can skip the row
 * quickly. Code that must visit each range once collects them by anchor row with RangesAnchoredIn.
 * Edits record an undo entry first, then call Changed or Invalidate, which repaginate and notify
 * only while no update lock is held. Copies go through Clone, which refuses derived classes that
 * do not override it.
 */
#include "editor/model/fastgrids.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "editor/model/fast_template.h"
#include "editor/model/grid_guards.h"

namespace vexa {

namespace {

// Builds a random GUID string in braces, with the version nibble set to 4 and the variant bits set
// to 10, as for random UUIDs.
std::string NewGuid() {
  std::random_device rd;
  // Two random_device draws are joined into a 64-bit seed.
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  uint64_t a = gen(), b = gen();
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return buf;
}

// A copy through the item's Clone that is refused when the item's class
// did not override Clone (the copy would lose what the class adds).
template <class T>
std::unique_ptr<T> CloneWhole(const T& item) {
  std::unique_ptr<T> copy = item.Clone();
  // A Clone inherited from a base class returns the base type, so comparing the dynamic types
  // catches a missing override.
  if (!copy || typeid(*copy) != typeid(item))
    throw std::logic_error(std::string("grid copy: no Clone for ") + typeid(item).name());
  return copy;
}

}  // namespace

TGridRect TGridRect::Normalized() const {
  // Swaps corners as needed: {3,2,1,1} becomes {1,1,3,2}.
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Returns the bounding box of both rectangles, even when they do not touch.
TGridRect TGridRect::United(const TGridRect& r) const {
  return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
}

// Computes value*numerator/denominator with rounding half away from zero. Example: 180*960/254 =
// 680.3, which gives 680. A zero denominator, or a quotient too large for int, gives -1.
int MulDiv(int64_t value, int64_t numerator, int64_t denominator) {
  if (denominator == 0) return -1;
  int64_t p = value * numerator;
  bool negative = (p < 0) != (denominator < 0);
  int64_t ap = p < 0 ? -p : p, ad = denominator < 0 ? -denominator : denominator;
  int64_t q = (ap + ad / 2) / ad;
  if (q > INT32_MAX) return -1;  // overflow, as the system call answers it
  return static_cast<int>(negative ? -q : q);
}

// ---- rows

void TFastRow::CopyAttributesFrom(const TFastRow& s, bool withPageBreak) {
  height = s.height;
  header_level = s.header_level;
  print = s.print;
  visible = s.visible;
  if (withPageBreak && (s.page_break == pbManual || s.page_break == pbManualSection)) page_break = s.page_break;
}

// ---- construction

TFastGrid::TFastGrid(const IScreenMetrics* screen)
    : screen_(screen), ppi_(screen ? screen->PixelsPerInch() : 96), id_(NewGuid()) {
  // A screen reporting no usable density falls back to 96.
  if (ppi_ <= 0) ppi_ = 96;
  // Virtual calls made during construction reach TFastGrid's own NewRow and NewStyle, so a derived
  // grid has to call Clear again to get its own kinds.
  Clear();
}

TFastGrid::~TFastGrid() {
  // Collecting ranges by anchor row deletes each merged range once, although it is listed in
  // several rows.
  for (auto* r : RangesAnchoredIn(1, MaxRow())) delete r;
}

std::unique_ptr<TFastCol> TFastGrid::NewCol() const { return std::make_unique<TFastCol>(); }
std::unique_ptr<TFastRow> TFastGrid::NewRow() const { return std::make_unique<TFastRow>(); }
std::unique_ptr<TFastRange> TFastGrid::NewRange(const TGridRect& rect) const {
  return std::make_unique<TFastRange>(rect);
}
std::unique_ptr<TFastStyle> TFastGrid::NewStyle() const { return std::make_unique<TFastStyle>(ppi_); }
std::unique_ptr<TFastTemplateReader> TFastGrid::NewTemplateReader(TGridCell target, unsigned options) {
  return std::make_unique<TFastTemplateReader>(*this, target, options);
}

void TFastGrid::Clear() {
  // The guard holds back repainting until the end, although SetSize calls Changed.
  TUpdateGuard update(*this);
  for (auto* r : RangesAnchoredIn(1, MaxRow())) {
    RemoveFromRows(r, r->rect.top, r->rect.bottom);
    delete r;
  }
  cols_.clear();
  rows_.clear();
  styles_.clear();
  // Entry 0 of the style table is a fresh default style; EnsureRange gives it to every new range.
  auto fresh = NewStyle();
  fresh->shared = true;
  styles_.push_back(std::move(fresh));
  undo_.clear();
  undo_pos_ = -1;
  default_col_width_ = 64;
  default_row_height_ = 24;
  zones_.clear();
  row_headers_.Clear();
  // Rows and columns come from NewRow and NewCol, and start without ranges, since those were
  // destroyed above.
  SetSize(32, 256);
  current_ = {1, 1};
  selection_ = {1, 1, 1, 1};
  sel_anchor_ = {1, 1};
  // The factor ppi*10/254 is pixels per millimetre, so at 96 ppi this gives 680 by 1047.
  page_width_ = MulDiv(180, ppi_ * 10, 254);
  page_height_ = MulDiv(277, ppi_ * 10, 254);
}

// ---- copies

void TFastGrid::CheckCloneClass(const std::type_info& cls) const {
  // A derived grid that reaches this Clone throws instead of being copied as a plain TFastGrid.
  if (typeid(*this) != cls) throw std::logic_error(std::string("grid copy: no Clone for ") + typeid(*this).name());
}

std::unique_ptr<TFastGrid> TFastGrid::Clone() const {
  CheckCloneClass(typeid(TFastGrid));
  auto copy = std::make_unique<TFastGrid>();
  copy->CopyGridFrom(*this);
  return copy;
}

// The styles, ranges, rows and columns are all cloned into locals before any member changes. A
// CloneWhole or map lookup that throws therefore leaves this grid untouched.
void TFastGrid::CopyGridFrom(const TFastGrid& s) {
  // Everything is copied aside first, so that a copy that fails leaves this
  // grid as it was.
  std::vector<std::unique_ptr<TFastStyle>> styles;
  std::unordered_map<const TFastStyle*, const TFastStyle*> styleOf;
  styles.reserve(s.styles_.size());
  for (const auto& style : s.styles_) {
    styles.push_back(CloneWhole(*style));
    styles.back()->shared = true;
    // The map from old to new styles lets each cloned range point into the new table.
    styleOf.emplace(style.get(), styles.back().get());
  }
  std::vector<std::unique_ptr<TFastRange>> ranges;
  std::unordered_map<const TFastRange*, TFastRange*> rangeOf;
  for (int r = 1; r <= s.MaxRow(); ++r) {
    for (const TFastRange* range : s.Row(r).ranges) {
      // Only the anchor row clones a range, so a merged range gets one copy.
      if (range->rect.top != r) continue;
      ranges.push_back(CloneWhole(*range));
      TFastRange* copy = ranges.back().get();
      rangeOf.emplace(range, copy);
      copy->style_ = styleOf.at(range->style_);  // always an entry of the table
    }
  }
  std::vector<std::unique_ptr<TFastRow>> rows;
  rows.reserve(s.rows_.size());
  for (const auto& row : s.rows_) {
    rows.push_back(CloneWhole(*row));
    // Each row's list of ranges is switched from the source's ranges to the matching copies.
    for (TFastRange*& range : rows.back()->ranges) range = rangeOf.at(range);
  }
  std::vector<std::unique_ptr<TFastCol>> cols;
  cols.reserve(s.cols_.size());
  for (const auto& col : s.cols_) cols.push_back(CloneWhole(*col));

  // The old ranges are deleted while rows_ still holds the old rows, because RangesAnchoredIn
  // finds them through those rows.
  for (auto* r : RangesAnchoredIn(1, MaxRow())) delete r;
  rows_ = std::move(rows);
  // From here on the ranges are reached and deleted through the rows, so the unique_ptrs give up
  // ownership.
  for (auto& range : ranges) static_cast<void>(range.release());  // owned through the rows now
  cols_ = std::move(cols);
  styles_ = std::move(styles);
  ppi_ = s.ppi_;
  id_ = s.id_;
  version_ = s.version_;
  default_col_width_ = s.default_col_width_;
  default_row_height_ = s.default_row_height_;
  page_width_ = s.page_width_;
  page_height_ = s.page_height_;
  zones_ = s.zones_;
  row_headers_ = s.row_headers_;
  load_stamp_ = s.load_stamp_;
  current_ = s.current_;
  selection_ = s.selection_;
  sel_anchor_ = s.sel_anchor_;
  undo_enabled_ = s.undo_enabled_;
  // The copy starts with no undo history and no suspension in force.
  undo_suspend_ = 0;
  undo_.clear();
  undo_pos_ = -1;
}

// ---- painting and change notification

void TFastGrid::Invalidate(const TGridRect& rect) {
  // While an update lock is held, notifications are dropped; EndUpdate makes up for them with one
  // Changed.
  if (update_lock_ == 0 && OnInvalidate) OnInvalidate(rect);
}

void TFastGrid::Changed() {
  if (update_lock_ > 0) return;
  // Pagination is skipped while printing; SetPrinting(false) runs it again.
  if (!printing_) Paginate();
  Invalidate(WholeGrid());
}

void TFastGrid::EndUpdate() {
  // With nested locks, only the release that brings the count to zero repaints.
  if (update_lock_ > 0 && --update_lock_ == 0) Changed();
}

void TFastGrid::SetPrinting(bool on) {
  printing_ = on;
  if (!on) Changed();
}

void TFastGrid::SetPageSize(int width, int height) {
  page_width_ = width;
  page_height_ = height;
  Changed();
}

// ---- sizes

int TFastGrid::ColWidth(int col) const {
  if (col < 1 || col > MaxCol()) return 0;
  const TFastCol& c = *cols_[col - 1];
  if (!c.visible) return 0;
  // A stored width of 0 means the default: with default 64 the column reports 64, and a hidden
  // column reports 0.
  return c.width != 0 ? c.width : default_col_width_;
}

// Any value other than "0", such as "$hide_empty", counts as shown.
bool TFastGrid::IsRowShown(int row) const { return Row(row).visible != "0"; }

bool TFastGrid::IsRowPrinted(int row) const { return Row(row).print != 0; }

int TFastGrid::RowHeight(int row) const {
  if (row < 1 || row > MaxRow()) return 0;
  if (!IsRowShown(row)) return 0;
  const TFastRow& r = *rows_[row - 1];
  return r.height != 0 ? r.height : default_row_height_;
}

void TFastGrid::SetColWidth(int col, int width) {
  if (col < 1 || col > MaxCol()) return;
  // The old width is recorded, so undoing "CW" sets it back through SetColWidth.
  RecordUndo({"CW", col, cols_[col - 1]->width});
  // Negative widths become 0, which means the default width.
  cols_[col - 1]->width = std::max(0, width);
  Changed();
}

void TFastGrid::SetRowHeight(int row, int height) {
  if (row < 1 || row > MaxRow()) return;
  RecordUndo({"RH", row, rows_[row - 1]->height});
  rows_[row - 1]->height = std::max(0, height);
  Changed();
}

void TFastGrid::SetColVisible(int col, bool visible) {
  // Nothing happens, and nothing is recorded, when the visibility does not change.
  if (col < 1 || col > MaxCol() || cols_[col - 1]->visible == visible) return;
  // Two entries, one undo step.
  {
    // The group closes at the end of this block, so Undo reverses both entries in one step.
    TUndoGroupGuard group(*this);
    RecordUndo({"CV", col, cols_[col - 1]->visible ? 1 : 0});
    RecordUndo({"CW", col, cols_[col - 1]->width});
  }
  cols_[col - 1]->visible = visible;
  Changed();
}

void TFastGrid::SetRowVisible(int row, const std::string& visible) {
  if (row < 1 || row > MaxRow() || rows_[row - 1]->visible == visible) return;
  // The whole row is saved as a snapshot; undoing "RV" resets the row to fresh attributes and
  // reloads the snapshot.
  RecordSnapshot("RV", {1, row, MaxCol(), row});
  rows_[row - 1]->visible = visible;
  Changed();
}

void TFastGrid::SetRowHeaderLevel(int row, int level) {
  if (row < 1 || row > MaxRow()) return;
  // Header levels are clamped and recorded nowhere in the undo log; only the row is repainted.
  level = std::clamp(level, TFastHeaders::kMinLevel, TFastHeaders::kMaxLevel);
  rows_[row - 1]->header_level = level;
  row_headers_.SetLevel(row, level);
  Invalidate({1, row, MaxCol(), row});
}

void TFastGrid::SetRowPageBreak(int row, int kind) {
  if (row < 1 || row > MaxRow()) return;
  // Values outside 0..3 are clamped to the nearest end.
  rows_[row - 1]->page_break = std::clamp(kind, 0, 3);
  Changed();
}

void TFastGrid::CopyRowAttributes(int target, int source, bool withPageBreak) {
  if (target < 1 || target > MaxRow() || source < 1 || source > MaxRow()) return;
  rows_[target - 1]->CopyAttributesFrom(*rows_[source - 1], withPageBreak);
  // The header table is updated to match the level just copied.
  row_headers_.SetLevel(target, rows_[target - 1]->header_level);
}

void TFastGrid::SetSize(int cols, int rows) {
  // Negative sizes count as 0.
  cols = std::max(0, cols);
  rows = std::max(0, rows);
  if (rows < MaxRow()) {
    // Ranges that lie only in the removed rows go; the others are cut.
    for (auto* r : RangesAnchoredIn(1, MaxRow())) {
      if (r->rect.top > rows) {
        DestroyRange(r);
      } else if (r->rect.bottom > rows) {
        RemoveFromRows(r, rows + 1, r->rect.bottom);
        r->rect.bottom = rows;
      }
    }
    row_headers_.Deleted(rows + 1, MaxRow());
    rows_.resize(rows);
  }
  while (MaxRow() < rows) {
    rows_.push_back(NewRow());
    // Rows are numbered from 1, in step with their index.
    rows_.back()->number = MaxRow();
  }
  if (cols < MaxCol()) {
    for (auto* r : RangesAnchoredIn(1, MaxRow())) {
      // Ranges cut on the right keep their rows' max_right. That value is only ever raised in this
      // file, so it serves as an upper bound.
      if (r->rect.left > cols) DestroyRange(r);
      else if (r->rect.right > cols) r->rect.right = cols;
    }
    cols_.resize(cols);
  }
  while (MaxCol() < cols) cols_.push_back(NewCol());
  ClipSelection();
  Changed();
}

void TFastGrid::ClipSelection() {
  // Clamping to at least 1 keeps the cursor at 1,1 even when the grid has no rows or columns.
  const int mc = std::max(1, MaxCol()), mr = std::max(1, MaxRow());
  current_.col = std::clamp(current_.col, 1, mc);
  current_.row = std::clamp(current_.row, 1, mr);
  sel_anchor_.col = std::clamp(sel_anchor_.col, 1, mc);
  sel_anchor_.row = std::clamp(sel_anchor_.row, 1, mr);
  selection_ = {std::clamp(selection_.left, 1, mc), std::clamp(selection_.top, 1, mr),
                std::clamp(selection_.right, 1, mc), std::clamp(selection_.bottom, 1, mr)};
}

void TFastGrid::RenumberRows(int from) {
  for (int i = std::max(1, from); i <= MaxRow(); ++i) rows_[i - 1]->number = i;
}

// ---- ranges

void TFastGrid::AddToRows(TFastRange* range, int top, int bottom) {
  // Rows outside the grid are skipped, and a top greater than bottom adds nothing.
  for (int r = std::max(1, top); r <= std::min(bottom, MaxRow()); ++r) {
    TFastRow& row = *rows_[r - 1];
    row.ranges.push_back(range);
    row.max_right = std::max(row.max_right, range->rect.right);
  }
}

void TFastGrid::RemoveFromRows(TFastRange* range, int top, int bottom) {
  for (int r = std::max(1, top); r <= std::min(bottom, MaxRow()); ++r) {
    auto& list = rows_[r - 1]->ranges;
    auto it = std::find(list.begin(), list.end(), range);
    if (it != list.end()) list.erase(it);
  }
}

TFastRange* TFastGrid::RangeAt(int col, int row, bool anchorOnly) const {
  if (row < 1 || row > MaxRow() || col < 1 || col > MaxCol()) return nullptr;
  const TFastRow& line = *rows_[row - 1];
  // No range in this row reaches past max_right, so the scan is skipped.
  if (col > line.max_right) return nullptr;
  for (TFastRange* r : line.ranges) {
    // With anchorOnly set, only a range whose top-left is this cell matches; otherwise any range
    // covering the cell does.
    if (anchorOnly ? (r->rect.left == col && r->rect.top == row) : r->rect.Contains(col, row)) return r;
  }
  return nullptr;
}

TGridRect TFastGrid::CellRect(int col, int row) const {
  if (TFastRange* r = RangeAt(col, row)) return r->rect;
  return {col, row, col, row};
}

void TFastGrid::ForEachRange(const std::function<void(TFastRange&)>& fn) const {
  for (TFastRange* r : RangesAnchoredIn(1, MaxRow())) fn(*r);
}

std::vector<TFastRange*> TFastGrid::RangesAnchoredIn(int top, int bottom) const {
  std::vector<TFastRange*> out;
  for (int row = std::max(1, top); row <= std::min(bottom, MaxRow()); ++row) {
    for (TFastRange* r : rows_[row - 1]->ranges) {
      // Listing each range only at its top row yields each range once.
      if (r->rect.top == row) out.push_back(r);
    }
  }
  return out;
}

TFastRange* TFastGrid::EnsureRange(const TGridRect& rect) {
  TGridRect want = rect.Normalized();
  want.left = std::max(1, want.left);
  want.top = std::max(1, want.top);
  want.right = std::min(want.right, MaxCol());
  want.bottom = std::min(want.bottom, MaxRow());
  // A rectangle clipped down to nothing gives nullptr.
  if (want.right < want.left || want.bottom < want.top) return nullptr;
  TFastRange* range = RangeAt(want.left, want.top, true);
  // The existing range is anchored at want's top-left, so the union can only extend it to the
  // right and downward.
  if (range) want = want.United(range->rect);
  // Ranges never overlap: whatever else lies under the new extent goes.
  for (int row = want.top; row <= want.bottom; ++row) {
    if (want.left > rows_[row - 1]->max_right) continue;
    auto& list = rows_[row - 1]->ranges;
    // The index does not advance after DestroyRange, because that call erases the range from this
    // same list.
    for (size_t i = 0; i < list.size();) {
      TFastRange* other = list[i];
      if (other != range && other->rect.Intersects(want)) {
        DestroyRange(other);
      } else {
        ++i;
      }
    }
  }
  if (range) {
    const TGridRect old = range->rect;
    range->rect = want;
    // want.top equals old.top here, so this call adds nothing; the next one adds the rows below
    // the old bottom.
    AddToRows(range, want.top, old.top - 1);
    AddToRows(range, old.bottom + 1, want.bottom);
    for (int row = old.top; row <= old.bottom; ++row)
      rows_[row - 1]->max_right = std::max(rows_[row - 1]->max_right, want.right);
    return range;
  }
  auto created = NewRange(want);
  range = created.release();
  // A new range starts with the default style, entry 0 of the table.
  range->style_ = styles_.front().get();
  AddToRows(range, want.top, want.bottom);
  return range;
}

void TFastGrid::DestroyRange(TFastRange* range) {
  if (!range) return;
  RemoveFromRows(range, range->rect.top, range->rect.bottom);
  delete range;
}

void TFastGrid::SetText(TFastRange* range, const std::string& text) {
  // Setting the same text records no undo entry.
  if (!range || range->text == text) return;
  RecordSnapshot("RC", range->rect);
  range->text = text;
  Invalidate(range->rect);
}

// ---- styles

const TFastStyle* TFastGrid::FindOrAddStyle(std::unique_ptr<TFastStyle> style) {
  // The table is searched from its newest entry back to the oldest; when an equal style exists,
  // the passed one is dropped and the existing entry is returned.
  for (size_t i = styles_.size(); i-- > 0;) {
    if (styles_[i]->Equals(*style)) return styles_[i].get();
  }
  style->shared = true;
  // styles_ holds unique_ptrs, so ranges keep valid pointers as the vector grows.
  styles_.push_back(std::move(style));
  return styles_.back().get();
}

void TFastGrid::SetRangeStyle(TFastRange* range, const TFastStyle& style) {
  // This path records no undo entry and does not repaint.
  if (range->style_ == &style) return;
  range->style_ = FindOrAddStyle(style.Clone());
}

void TFastGrid::ChangeRangeStyle(TFastRange* range, const std::function<void(TFastStyle&)>& edit) {
  if (!range) return;
  auto copy = range->Style().Clone();
  edit(*copy);
  // An edit that changes nothing records and repaints nothing.
  if (copy->Equals(range->Style())) return;
  RecordSnapshot("RC", range->rect);
  range->style_ = FindOrAddStyle(std::move(copy));
  Invalidate(range->rect);
}

std::unique_ptr<TFastGroup> TFastGrid::NewGroup(const TGridRect& rect) {
  auto g = std::make_unique<TFastGroup>();
  TGridRect r = rect.Normalized();
  g->rect = {std::max(1, r.left), std::max(1, r.top), std::min(r.right, MaxCol()), std::min(r.bottom, MaxRow())};
  const TFastRange* first = RangeAt(g->rect.left, g->rect.top);
  // The group's baseline is the style of the range at the top-left cell, or the default style when
  // there is none.
  g->original = (first ? first->Style() : DefaultStyle()).Clone();
  g->edited = g->original->Clone();
  return g;
}

void TFastGrid::ApplyStyle(TFastGroup& group) {
  const TGridRect& rect = group.rect;
  if (rect.right < rect.left || rect.bottom < rect.top) return;
  RecordSnapshot("PR", rect);
  // Cells without a range get one only when the edited style differs from the default.
  const bool differsFromDefault = !group.edited->Equals(DefaultStyle());
  // A fresh stamp marks the ranges visited in this pass.
  const int stamp = NextLoadStamp();
  for (int row = rect.top; row <= rect.bottom; ++row) {
    for (int col = rect.left; col <= rect.right; ++col) {
      TFastRange* range = RangeAt(col, row);
      if (!range) {
        if (!differsFromDefault) continue;
        range = EnsureRange({col, row, col, row});
      }
      if (range->stamp == stamp) continue;  // a merged range is changed once
      range->stamp = stamp;
      auto copy = range->Style().Clone();
      // ApplyChanges applies the difference between original and edited to this cell's own style.
      copy->ApplyChanges(*group.original, *group.edited);
      range->style_ = FindOrAddStyle(std::move(copy));
    }
  }
  // The edited style becomes the new baseline, so a second apply starts from the changed state.
  group.original->Assign(*group.edited);
  Invalidate(rect);
}

// ---- zones

void TFastGrid::AddZone(const TGridRect& rect) {
  // Adding a zone that already exists does nothing.
  if (std::find(zones_.begin(), zones_.end(), rect) != zones_.end()) return;
  zones_.push_back(rect);
  Invalidate(rect);
}

void TFastGrid::RemoveZoneAt(int col, int row) {
  // Only the first zone that contains the cell is removed.
  for (auto it = zones_.begin(); it != zones_.end(); ++it) {
    if (it->Contains(col, row)) {
      TGridRect r = *it;
      zones_.erase(it);
      Invalidate(r);
      return;
    }
  }
}

bool TFastGrid::InZone(int col, int row) const {
  for (const auto& z : zones_) {
    if (z.Contains(col, row)) return true;
  }
  return false;
}

}  // namespace vexa
