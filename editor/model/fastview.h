#pragma once
// TFastView: the scrolling view of a grid. It decides which columns and rows
// are on screen, where each is drawn, and which header bands stay in sight
// while the rest scrolls. It knows the grid only through IFastViewGrid, sums
// sizes of indexes off screen on demand, and builds segments only for what
// is visible, so laying out a grid of any length costs what is on screen.
//
// Threads: the user-interface thread. Lifetime: the grid source must outlive
// the view.

#include <climits>
#include <functional>
#include <vector>

#include "editor/model/fast_headers.h"
#include "editor/model/grid_types.h"

namespace vexa {

class TFastGrid;

class IFastViewGrid {
 public:
  virtual ~IFastViewGrid() = default;
  virtual int ColumnWidth(int col) const = 0;
  virtual int RowHeight(int row) const = 0;
  // Calls `fn` (column, level) for every cell of the row with a header level.
  virtual void ForEachCellLevel(int row, const std::function<void(int, int)>& fn) const = 0;
  virtual int HighestColumn() const = 0;
  virtual int HighestRow() const = 0;
  virtual bool PageBreakBefore(int row) const = 0;
  // The row header lists, kept by the grid in step with its rows.
  virtual const TFastHeaders& RowHeaders() const = 0;
};

// The view source of a TFastGrid: effective sizes, range levels, page breaks
// and the grid's row header lists. The highest column and row are the last
// ones, so both stay reachable.
class TFastGridViewSource : public IFastViewGrid {
 public:
  explicit TFastGridViewSource(const TFastGrid& grid) : grid_(grid) {}
  int ColumnWidth(int col) const override;
  int RowHeight(int row) const override;
  void ForEachCellLevel(int row, const std::function<void(int, int)>& fn) const override;
  int HighestColumn() const override;
  int HighestRow() const override;
  bool PageBreakBefore(int row) const override;
  const TFastHeaders& RowHeaders() const override;

 private:
  const TFastGrid& grid_;
};

// Kind flags of segments.
enum TSegmentKind : unsigned {
  skColHeader = 1,
  skRowHeader = 2,
  skColTail = 4,
  skRowTail = 8,
  skRowLeading = 16,
  skRowTrailing = 32,
  skColLeading = 64,
  skColFirst = 128,
  skColLast = 256,
  skRowFirst = 512,
  skRowLast = 1024,
  skColTrailing = 2048,
  skRowPartial = 4096,
  skColPartial = 8192,
};

inline constexpr int kTailIndex = INT_MAX;

struct TViewSegment {
  int index = 0;       // 0 header, kTailIndex tail
  unsigned kind = 0;
  int offset = 0;      // from the view's left (top) edge
  int size = 0;        // shown size
  int full = 0;        // full size
};

class TFastView {
 public:
  explicit TFastView(const IFastViewGrid& grid);

  void SetClientWidth(int pixels);
  void SetClientHeight(int pixels);
  // Row-header width, column-header height, tail width, tail height.
  void SetMargins(int rowHeaderWidth, int colHeaderHeight, int tailWidth, int tailHeight);
  void SetPageMode(bool on);
  void SetBottomBands(bool on);
  void SetFitTheEnd(bool on);
  bool TrackHeaders() const { return track_headers_; }
  void SetTrackHeaders(bool on);

  void ScrollToColumn(int first);
  void ScrollToRow(int first);
  void ShowLastColumn(int col);
  void ShowLastRow(int row);
  int FirstColumn() const { return FirstScrolled(cols_, skColFirst); }
  int FirstRow() const { return FirstScrolled(rows_, skRowFirst); }
  int LastColumn() const { return FirstScrolled(cols_, skColLast); }
  int LastRow() const { return FirstScrolled(rows_, skRowLast); }

  const std::vector<TViewSegment>& ColumnSegments() const { return cols_; }
  const std::vector<TViewSegment>& RowSegments() const { return rows_; }

  // Column and row under a point; 0 where no segment holds it (the tail too).
  TGridCell CellAt(int x, int y) const;
  TPixelRect CellRect(TGridCell cell, bool toRightEnd = false, bool toBottomEnd = false) const;
  bool IsFullyVisible(TGridCell cell) const;
  // For a partial column (row) inside the range: the pixels cut off.
  std::pair<int, int> ScrollOffsets(const TGridRect& range) const;

  TPixelRect ScrolledArea() const;
  TPixelRect LeadingColumnStrip() const;
  TPixelRect LeadingRowStrip() const;
  TPixelRect TrailingColumnStrip() const;
  TPixelRect TrailingRowStrip() const;

  // Visits every (row segment, column segment) pair that touches `clip`
  // (one pixel of tolerance), or all of them when `clip` is null.
  void WalkCells(const std::function<void(int col, int row, const TPixelRect&, unsigned kind)>& visitor,
                 const TPixelRect* clip = nullptr) const;

  void BeginUpdate() { ++lock_; }
  void EndUpdate();
  // Lays out rows and then columns again (skipped while updating).
  void Refresh();
  std::function<void(TFastView&)> OnChange;

 private:
  struct Axis;
  void LayoutRows(int requestFirst, int forcedLast);
  void LayoutColumns(int requestFirst, int forcedLast);
  void Layout(const Axis& axis, int requestFirst, int forcedLast, std::vector<TViewSegment>& out);
  void Changed();
  static int FirstScrolled(const std::vector<TViewSegment>& segs, unsigned flag);
  void CollectColumnHeaders(TFastHeaders& out) const;

  const IFastViewGrid& grid_;
  int client_width_ = 0, client_height_ = 0;
  int row_header_width_ = 0, col_header_height_ = 0, tail_width_ = 0, tail_height_ = 0;
  bool page_mode_ = false;
  bool bottom_bands_ = false;
  bool fit_end_ = true;
  bool track_headers_ = false;
  int lock_ = 0;
  int first_col_request_ = 1, first_row_request_ = 1;
  std::vector<TViewSegment> cols_, rows_;
};

}  // namespace vexa
