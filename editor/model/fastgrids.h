#pragma once
// TFastGrid: the model of the spreadsheet-like grid every report form is drawn
// on: columns, rows, ranges (cells and merged blocks), the style table, zones,
// the current cell and selection, the undo log and pagination. The widget,
// the printer, the Excel writer and the command line share this one model.
//
// Ownership: the grid owns its columns, rows, ranges and styles. A row lists
// (does not own) every range covering it. Style-table entries live until
// Clear() or the grid's destruction, so a range's style pointer stays valid.
// Pointers to ranges stay valid until the range is destroyed by an operation
// (delete, clear, merge, load over it); do not keep them across operations.
//
// Threads: single-threaded (the user-interface thread, or one worker that
// owns the grid).
//
// Failure: operations clip their arguments into the grid; errors of template
// reading are raised as exceptions carrying the message users see; what was
// loaded before an error stays.
//
// Report grids derive from TFastGrid and replace the factories (NewCol,
// NewRow, NewRange, NewStyle, NewTemplateReader) and the virtual hooks below.
// A derived grid calls Clear() at the end of its constructor so that the
// initial columns, rows and default style come from its own factories.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "base/stream.h"
#include "editor/model/fast_headers.h"
#include "editor/model/fast_style.h"
#include "editor/model/grid_types.h"

namespace vexa {

class TFastGrid;
class TFastRange;
class TFastTemplateReader;
class TTemplateTag;

class TFastCol {
 public:
  virtual ~TFastCol() = default;
  // A copy of the same dynamic type; a derived column overrides it.
  virtual std::unique_ptr<TFastCol> Clone() const { return std::make_unique<TFastCol>(*this); }
  int width = 0;  // 0 = the grid's DefaultColWidth
  bool visible = true;
};

// Page break kinds of a row.
enum TPageBreak { pbNone = 0, pbAuto = 1, pbManual = 2, pbManualSection = 3 };

class TFastRow {
 public:
  virtual ~TFastRow() = default;
  // A copy of the same dynamic type; a derived row overrides it. `ranges`
  // still lists the source's ranges: the grid copying the row maps them.
  virtual std::unique_ptr<TFastRow> Clone() const { return std::make_unique<TFastRow>(*this); }

  // height, header level, print, visible; the manual page break when asked.
  virtual void CopyAttributesFrom(const TFastRow& source, bool withPageBreak);
  // Template attributes besides `id`, `height` and `page_break` (written by
  // the writer). A report row adds its own.
  virtual void WriteAttributes(TTemplateTag& tag) const;
  // Attributes of a `row` element other than `height` and `page_break`.
  // `reportAttributes` is the 0x80 load option.
  virtual void ReadAttributes(const XmlAttributes& attrs, bool reportAttributes);
  // False for rows that a template saved outside snapshot mode leaves out.
  virtual bool BelongsToTemplate() const { return true; }

  int height = 0;  // 0 = the grid's DefaultRowHeight
  std::string visible = "1";
  int print = 1;
  int page_break = pbNone;
  int header_level = 0;
  int number = 0;  // current position, kept by the grid
  std::vector<TFastRange*> ranges;
  int level_left = 0, level_right = 0;
  // No range in `ranges` ends right of this column (an upper bound kept by
  // the grid; it lets lookups skip the list for cells right of it).
  int max_right = 0;
};

class TFastRange {
 public:
  explicit TFastRange(const TGridRect& r) : rect(r) {}
  virtual ~TFastRange() = default;
  // A copy of the same dynamic type; a derived range overrides it. The style
  // is still the source grid's entry: the grid copying the range maps it.
  virtual std::unique_ptr<TFastRange> Clone() const { return std::make_unique<TFastRange>(*this); }

  const TFastStyle& Style() const { return *style_; }
  // Report ranges write and read their own attributes (the 0x80 option).
  virtual void WriteReportAttributes(TTemplateTag&) const {}
  virtual void ReadReportAttributes(const XmlAttributes&) {}
  virtual bool HasReportAttributes() const { return false; }
  // The content a template keeps for the range; snapshots (undo, clipboard)
  // always keep the raw text.
  virtual std::string TemplateText(bool /*snapshot*/) const { return text; }
  // The value the clipboard's plain text carries for the range (the HTML
  // shows `text`).
  virtual std::string ClipboardValue() const { return text; }

  // Read freely; change it only through the grid's operations, which keep
  // the rows' range lists in step.
  TGridRect rect;
  std::string text;
  int level = 0;
  int view_level = 0;
  int stamp = 0;  // load stamp of the load that created it

 private:
  friend class TFastGrid;
  friend class TFastTemplateReader;
  const TFastStyle* style_ = nullptr;  // an entry of the grid's style table
};

// A pending formatting operation: the style the rectangle had and the style
// being edited. ApplyStyle gives every cell the fields that changed.
class TFastGroup {
 public:
  TGridRect rect;
  std::unique_ptr<TFastStyle> original;
  std::unique_ptr<TFastStyle> edited;
};

// What a painter shows for a range besides its style: the text, the fill and
// the marks the grid adds. The base grid shows the range's own text and fill;
// a report grid answers by its work mode and options (formatted values, the
// value-cell colours, formula triangles, drop-down buttons...). Computed
// here, in the model, so that the screen and paper painters and any other
// renderer show the same thing.
enum TCellMark : unsigned {
  cmLevelDots = 1u << 0,     // red dot pattern of a cell with a (view) level
  cmFormula = 1u << 1,       // blue triangle in the top-right corner
  cmRequired = 1u << 2,      // "*" near the top-right corner
  cmDoNotSave = 1u << 3,     // two red diagonals
  cmAutoSize = 1u << 4,      // lime line at the left edge
  cmDropDown = 1u << 5,      // drop-down button at the right end
  cmButton = 1u << 6,        // drawn as a push button
  cmHeadingFrame = 1u << 7,  // yellow frame of a heading cell with a value
  cmComputed = 1u << 8,      // green corner: a value the window computed, not yet saved
};

struct TCellLook {
  std::string text;
  int32_t fill = clDefault;  // clDefault: no fill of its own
  unsigned marks = 0;        // TCellMark bits
};

struct TUndoEntry {
  TUndoEntry() = default;
  TUndoEntry(std::string c, int a0 = 0, int b0 = 0, int c0 = 0, int d0 = 0)
      : code(std::move(c)), a(a0), b(b0), c(c0), d(d0) {}
  std::string code;  // "RD", "CW", ... or the group markers
  int a = 0, b = 0, c = 0, d = 0;
  std::string snapshot;  // template XML in snapshot mode, or empty
};

inline constexpr const char* kUndoGroupStart = "complex_undo_start";
inline constexpr const char* kUndoGroupEnd = "complex_undo_end";

// Load options of LoadTemplate.
enum TLoadOption : unsigned {
  loColAttributes = 0x01,
  loWidths = 0x02,
  loRowAttributes = 0x04,
  loHeights = 0x08,
  loCells = 0x10,
  loStyles = 0x20,
  loReportAttributes = 0x80,
  loAll = 0xFF
};

// Template reading failures (a position outside the announced region, an
// undefined style number).
class ETemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFastGrid {
 public:
  // `screen` must outlive the grid; null means a fixed 96 ppi.
  explicit TFastGrid(const IScreenMetrics* screen = nullptr);
  virtual ~TFastGrid();
  TFastGrid(const TFastGrid&) = delete;
  TFastGrid& operator=(const TFastGrid&) = delete;

  int PixelsPerInch() const { return ppi_; }
  const std::string& GridId() const { return id_; }
  int Version() const { return version_; }
  void SetVersion(int v) { version_ = v; }

  // ---- size and dimensions
  int MaxCol() const { return static_cast<int>(cols_.size()); }
  int MaxRow() const { return static_cast<int>(rows_.size()); }
  void SetMaxCol(int cols) { SetSize(cols, MaxRow()); }
  void SetMaxRow(int rows) { SetSize(MaxCol(), rows); }
  void SetSize(int cols, int rows);
  int DefaultColWidth() const { return default_col_width_; }
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultColWidth(int w) { default_col_width_ = w < 0 ? 0 : w; }
  void SetDefaultRowHeight(int h) { default_row_height_ = h < 0 ? 0 : h; }
  int PageWidth() const { return page_width_; }
  int PageHeight() const { return page_height_; }
  void SetPageSize(int width, int height);
  bool Landscape() const { return page_height_ < page_width_; }

  // 1-based; the number must lie inside the grid.
  TFastCol& Col(int col) { return *cols_.at(col - 1); }
  const TFastCol& Col(int col) const { return *cols_.at(col - 1); }
  TFastRow& Row(int row) { return *rows_.at(row - 1); }
  const TFastRow& Row(int row) const { return *rows_.at(row - 1); }

  // Effective sizes (0 when hidden; 0 outside the grid).
  virtual int ColWidth(int col) const;
  virtual int RowHeight(int row) const;
  // Whether a row is shown; a report grid evaluates its visibility conditions.
  virtual bool IsRowShown(int row) const;
  void SetColWidth(int col, int width);
  void SetRowHeight(int row, int height);
  void SetColVisible(int col, bool visible);
  void SetRowVisible(int row, const std::string& visible);
  void SetRowHeaderLevel(int row, int level);
  void SetRowPageBreak(int row, int kind);
  void CopyRowAttributes(int target, int source, bool withPageBreak);

  // ---- structure
  void InsertRows(int at, int count);
  void InsertCols(int at, int count);
  void DeleteRows(int from, int to);
  void DeleteCols(int from, int to);
  void SplitColumn(int col);  // -1: every column of the selection
  // Moves the border after column `col` by `delta` pixels in rows
  // top..bottom only, so that the other rows keep their layout: the column
  // the new border falls into is split there, and the ranges of those rows
  // that met at the old border meet at the new one. The border stays inside
  // the two columns it separates; ranges reaching rows outside top..bottom
  // are left as they are. One undo step.
  void MoveColumnBorderInRows(int col, int delta, int top, int bottom);
  void SplitRow(int row);     // -1: every row of the selection

  // ---- ranges
  TFastRange* RangeAt(int col, int row, bool anchorOnly = false) const;
  TGridRect CellRect(int col, int row) const;
  // The range anchored at the rectangle's top-left cell, widened to cover
  // the rectangle, or a new one. Other ranges the result overlaps are
  // destroyed (ranges never overlap). Not recorded.
  TFastRange* EnsureRange(const TGridRect& rect);
  void DestroyRange(TFastRange* range);
  void SetText(TFastRange* range, const std::string& text);
  // Calls `fn` for every range once, top to bottom, anchors in row order.
  void ForEachRange(const std::function<void(TFastRange&)>& fn) const;
  // Every range anchored in rows top..bottom, row by row.
  std::vector<TFastRange*> RangesAnchoredIn(int top, int bottom) const;
  void MergeCells(const TGridRect& rect);
  void UnmergeCells(const TGridRect& rect);
  void SetBorders(const TGridRect& rect, int which);
  void ClearRect(const TGridRect& rect);

  // ---- styles
  const TFastStyle& DefaultStyle() const { return *styles_.front(); }
  size_t StyleCount() const { return styles_.size(); }
  const TFastStyle& StyleAt(size_t index) const { return *styles_.at(index); }
  // Searches the table from its last entry towards entry 0 and returns the
  // first equal entry (freeing `style`), or appends `style` as shared.
  const TFastStyle* FindOrAddStyle(std::unique_ptr<TFastStyle> style);
  // Changes a range's style: records RC with the old look, lets `edit`
  // change a private copy, and makes the range use the equal table entry.
  void ChangeRangeStyle(TFastRange* range, const std::function<void(TFastStyle&)>& edit);
  // A new group for `rect` (clipped) with the style of its top-left cell;
  // change `edited`, then call ApplyStyle.
  std::unique_ptr<TFastGroup> NewGroup(const TGridRect& rect);
  void ApplyStyle(TFastGroup& group);

  // ---- zones
  const std::vector<TGridRect>& Zones() const { return zones_; }
  void AddZone(const TGridRect& rect);
  void RemoveZoneAt(int col, int row);
  bool InZone(int col, int row) const;

  // Back to an empty 32 x 256 grid with default sizes and no undo log.
  void Clear();

  // ---- copies
  // An independent deep copy of what the grid holds and shows: sizes,
  // columns, rows, ranges with their texts and values, the style table,
  // zones, header levels, the current cell and the selection, and what a
  // derived grid adds to them. Not copied: the undo log, the event handlers,
  // the update and printing state, the screen (the copy keeps its pixels per
  // inch; it may outlive the screen). A copy can be handed to another thread
  // (the page engine prints one while the user edits the original).
  // A derived grid overrides it, and so does every derived column, row and
  // range class; a class that does not throws std::logic_error here rather
  // than yield a copy without what it adds.
  virtual std::unique_ptr<TFastGrid> Clone() const;

  // ---- template file
  // Loads a template from a stream at `target` with `options` (TLoadOption
  // bits). Target (0,0) puts the first cell at (1,1) and sizes the grid to
  // the template; (-1,-1) puts it where it was saved from; any other target
  // grows the grid as needed. Loading never records undo entries.
  // Throws EXmlParseError for a malformed document, ETemplateError for
  // positions outside the region; EStreamError when the stream fails.
  void LoadTemplate(TStream& input, TGridCell target, unsigned options);
  void LoadTemplateText(std::string_view xml, TGridCell target, unsigned options);
  // The plain entries: clear, size 1x1, load everything at (0,0).
  void LoadWholeTemplate(TStream& input);
  void LoadWholeTemplateFile(const std::string& path);
  // The region a template would occupy at `target` (options 0 reads only it).
  TGridRect TemplateRegion(std::string_view xml, TGridCell target);
  // Writes the template of `rect` (Windows-1251 bytes). Outside snapshot
  // mode rows that do not belong to the template are left out.
  void SaveTemplate(TStream& output, const TGridRect& rect, bool snapshot) const;
  std::string TemplateText(const TGridRect& rect, bool snapshot) const;
  // Whole-grid template written safely to a file.
  void SaveTemplateFile(const std::string& path) const;
  TGridRect WholeGrid() const { return {1, 1, MaxCol(), MaxRow()}; }

  // ---- current cell and selection
  TGridCell CurrentCell() const { return current_; }
  const TGridRect& Selection() const { return selection_; }
  TGridCell SelectionAnchor() const { return sel_anchor_; }
  void MoveTo(int col, int row);
  void SetSelection(const TGridRect& rect, bool exact = false);
  // The rectangle grown until every range it touches lies inside it.
  TGridRect WidenToRanges(const TGridRect& rect) const;
  std::function<void(TFastGrid&, const TGridRect&, TGridCell)> OnSelectionChanged;

  // ---- undo log
  bool UndoLogEnabled() const { return undo_enabled_; }
  void SetUndoLogEnabled(bool on) { undo_enabled_ = on; }
  bool Recording() const { return undo_enabled_ && undo_suspend_ == 0; }
  void SuspendUndo() { ++undo_suspend_; }
  void ResumeUndo() {
    if (undo_suspend_ > 0) --undo_suspend_;
  }
  void BeginUndoGroup();
  void EndUndoGroup();
  bool CanUndo() const { return undo_pos_ >= 0; }
  void Undo();
  const std::vector<TUndoEntry>& UndoLog() const { return undo_; }
  int UndoPosition() const { return undo_pos_; }
  // Appends an entry (discarding entries after the position) when recording.
  void RecordUndo(TUndoEntry entry);
  // Records `code` with a snapshot of `rect` when recording.
  void RecordSnapshot(const std::string& code, const TGridRect& rect);

  // ---- painting and pagination
  // While updates are suspended nothing is repainted or paginated; the last
  // EndUpdate paginates once.
  void BeginUpdate() { ++update_lock_; }
  void EndUpdate();
  bool Updating() const { return update_lock_ > 0; }
  bool Printing() const { return printing_; }
  void SetPrinting(bool on);
  // Sets automatic breaks from the page height (see fast_pagination.cpp).
  void Paginate();
  // First column of every horizontal page of a row (at most 100 pages).
  std::vector<int> HorizontalPages(int row) const;
  void RecomputeLevelExtent(int row);
  std::function<void(const TGridRect&)> OnInvalidate;

  const TFastHeaders& RowHeaders() const { return row_headers_; }
  int LoadStamp() const { return load_stamp_; }
  int NextLoadStamp() { return ++load_stamp_; }

  // ---- hooks of derived grids
  // What a painter shows for the range (see TCellLook).
  virtual TCellLook CellLook(const TFastRange& range) const;
  // Pastes TAB/CR LF text from `at` rightwards and downwards as one undo
  // group; false when nothing could be pasted. The base grid sets the cells'
  // texts; a report grid sets values of value cells only.
  virtual bool PasteText(TGridCell at, const std::string& text);
  // Clears what the user sees as the content of the rectangle (Delete key):
  // the base grid destroys its ranges (ClearRect).
  virtual void ClearContent(const TGridRect& rect);
  // Repeated heading rows and section ends, for pagination.
  virtual bool IsRepeatedHeaderRow(int /*row*/) const { return false; }
  virtual bool EndsSection(int /*row*/) const { return false; }
  virtual bool IsRowPrinted(int row) const;
  // Report elements written after the zones when the whole grid is saved.
  virtual void WriteTemplateExtras(std::string& /*out*/) const {}
  // Undo of entry codes the base grid does not know (return false to ignore).
  virtual bool UndoCustom(const TUndoEntry&) { return false; }

  // ---- factories
  virtual std::unique_ptr<TFastCol> NewCol() const;
  virtual std::unique_ptr<TFastRow> NewRow() const;
  virtual std::unique_ptr<TFastRange> NewRange(const TGridRect& rect) const;
  virtual std::unique_ptr<TFastStyle> NewStyle() const;
  virtual std::unique_ptr<TFastTemplateReader> NewTemplateReader(TGridCell target, unsigned options);

 protected:
  // Repaint request for an area (no-op while updating).
  void Invalidate(const TGridRect& rect);
  // After a structural change: paginate and repaint unless suspended.
  void Changed();
  void ClipSelection();
  // Replaces this grid's content with a copy of `source`'s (see Clone); a
  // derived grid's Clone calls it on a fresh grid, then copies its own state.
  void CopyGridFrom(const TFastGrid& source);
  // Throws std::logic_error unless this grid is of exactly the class `cls`
  // (a Clone reached through a derived grid that has none of its own).
  void CheckCloneClass(const std::type_info& cls) const;

 private:
  friend class TFastTemplateReader;
  void AddToRows(TFastRange* range, int top, int bottom);
  void RemoveFromRows(TFastRange* range, int top, int bottom);
  void RenumberRows(int from);
  void SetRangeStyle(TFastRange* range, const TFastStyle& style);
  // Changes a range's columns and keeps its rows' right-edge bounds.
  void SetRangeColumns(TFastRange* range, int left, int right);
  void InsertRowsRaw(int at, int count);
  void DeleteRowsRaw(int from, int to);
  void InsertColsRaw(int at, int count);
  void DeleteColsRaw(int from, int to);
  void UndoOne(const TUndoEntry& e);
  void LoadSnapshot(const std::string& xml);
  void ApplyBorder(const TGridRect& rect, int edge, uint8_t kind, int32_t color);

  const IScreenMetrics* screen_;
  int ppi_;
  std::string id_;
  int version_ = 1;
  int default_col_width_ = 64;
  int default_row_height_ = 24;
  int page_width_ = 0;
  int page_height_ = 0;
  std::vector<std::unique_ptr<TFastCol>> cols_;
  std::vector<std::unique_ptr<TFastRow>> rows_;
  std::vector<std::unique_ptr<TFastStyle>> styles_;
  std::vector<TGridRect> zones_;
  TFastHeaders row_headers_;
  int load_stamp_ = 0;

  TGridCell current_{1, 1};
  TGridRect selection_{1, 1, 1, 1};
  TGridCell sel_anchor_{1, 1};

  bool undo_enabled_ = true;
  int undo_suspend_ = 0;
  std::vector<TUndoEntry> undo_;
  int undo_pos_ = -1;

  int update_lock_ = 0;
  bool printing_ = false;
};

// Height in pixels the range's text needs in its cell (margins included), at
// most kMaxAutoRowHeight; for automatic row heights.
inline constexpr int kMaxAutoRowHeight = 600;
int RangeTextHeight(const TFastGrid& grid, const TFastRange& range, const ITextMetrics& metrics);

}  // namespace vexa
