#pragma once
// TFastGridWidget: the grid on screen. It shows a TFastGrid (or a report
// grid) through a TFastView, paints with the shared cell painter at a zoom
// factor, moves the current cell and the selection by keyboard and mouse,
// opens the in-place editors, resizes columns and rows in design, and puts
// selections on the clipboard.
//
// The model decides every rule (moves over hidden rows and merged ranges,
// what a cell shows, what a paste or Delete does, which editor a cell gets);
// this class turns events into calls of the model and repaints.
//
// Ownership: the widget does not own the grid; the grid must outlive it. The
// widget installs itself as the grid's OnSelectionChanged and OnInvalidate
// handlers, and as a report grid's Lists.OnSelectFromList (the owner
// subscribes to the widget's hooks instead). An open
// editor is a child of the viewport, owned by the widget.
//
// Threads: the user-interface thread.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>

#include "editor/model/fastgrids.h"
#include "editor/model/fastview.h"

class QMimeData;

namespace vexa {

class TFastRepGrid;
class IInplaceEditor;

class TFastGridWidget : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TFastGridWidget(TFastGrid& grid, QWidget* parent = nullptr);
  ~TFastGridWidget() override;

  TFastGrid& Grid() { return grid_; }
  const TFastGrid& Grid() const { return grid_; }
  // The report grid shown, or null for a plain grid.
  TFastRepGrid* RepGrid() const { return rep_; }
  TFastView& View() { return view_; }

  int ZoomFactor() const { return zoom_; }
  // Percent, clipped to 10..1000.
  void SetZoomFactor(int percent);
  // A report grid keeps its own flag; a plain grid the widget's.
  bool ReadOnly() const;
  void SetReadOnly(bool on);
  bool DrawGridLines() const { return grid_lines_; }
  void SetDrawGridLines(bool on);
  // A key or paste the grid or its editor refuses: sounds the system beep
  // and tells whoever listens (Refused) why, in the words the window's
  // status bar shows (empty when there is nothing to say).
  void Refuse(const QString& reason = {});
  void SetTrackHeaders(bool on);
  // Columns and rows may be resized with the mouse: a plain grid, or a report
  // grid in design mode.
  bool DesignMode() const;
  // After the work mode or the grid's structure changed from outside: the
  // header margins of the mode, the automatic row heights when a report grid
  // entered work mode, the layout and the scroll bars. Call EndEdit before
  // changing the mode: an editor still open from the old mode is dropped
  // here without writing.
  void Relayout();
  // Measures the automatic row heights of a report grid again with the
  // fonts the painter draws with.
  void RecomputeHeights();

  // ---- current cell and selection
  void MoveTo(int col, int row);
  // Extends the selection from its anchor to `to` (the moving corner).
  void ExtendTo(TGridCell to);
  void ScrollIntoView(TGridCell cell);
  // Draws an orange frame round `cell` for `ms` milliseconds, so that the
  // eye finds a cell the program moved to (an error opened at its cell).
  void Flash(TGridCell cell, int ms = 1500);
  // The cell framed by Flash, while it is (none: {0, 0}).
  TGridCell Flashing() const { return flash_timer_.isActive() ? flash_ : TGridCell{0, 0}; }

  // ---- editing
  // Opens the editor of the current cell (none when the cell refuses one);
  // `typed` is passed to it as the first key, `dropDown` opens its list.
  bool OpenEditor(const QString& typed = {}, bool dropDown = false);
  // Commits and frees an open editor; the grid takes the focus back.
  void EndEdit();
  IInplaceEditor* Editor() const { return editor_.get(); }
  // A key the editor hands back: the editor closes (committing) and the grid
  // acts on the key as its own.
  void EditorKey(int key, Qt::KeyboardModifiers modifiers);
  // Where the editor of a cell sits, in viewport pixels.
  QRect EditorRect(TGridCell cell) const;

  // ---- clipboard and commands
  // "FAST GRID XML", plain text, "HTML Format" (with text/html for other
  // programs) and a picture of the selection.
  void CopySelection();
  // A report grid's own copy: the stored values as text only.
  void CopyCells();
  // Pastes the clipboard's text at a cell (Paste: at the current cell);
  // false when refused (read-only grid, a cell that takes no value, no
  // text).
  bool PasteAt(TGridCell cell);
  bool Paste() { return PasteAt(grid_.CurrentCell()); }
  void DeleteSelection();
  void Undo();

  // ---- geometry (viewport pixels, zoom applied)
  TGridCell CellAtPoint(const QPoint& pos) const;
  QRect CellScreenRect(TGridCell cell) const;

  // ---- hooks the report window fills
  std::function<void(TFastGridWidget&, const TGridRect& selection, TGridCell current)> OnSelectionChanged;
  enum TPopupArea { paCell, paColumnHeader, paRowHeader, paCorner };
  // A popup menu was asked for (right button or the menu key) over a cell,
  // a column or row header (cell.row or cell.col 0) or the corner.
  std::function<void(TFastGridWidget&, TPopupArea, TGridCell cell, const QPoint& global)> OnPopupMenu;
  // Any key before the grid handles it; true when the hook took it (the
  // window's menu shortcuts).
  std::function<bool(TFastGridWidget&, int key, Qt::KeyboardModifiers)> OnKeyCommand;
  // The grid's own lists ("YesNo" and the template's) ask the user to pick a
  // value (the "..." button of a dictionary cell): the hook shows the items
  // and changes `value` in place. The widget installs itself as the report
  // grid's Lists.OnSelectFromList to raise it.
  std::function<void(TFastGridWidget&, const std::string& list, std::string& value,
                     const std::vector<std::string>& items)>
      OnSelectFromList;
  // The editor of a cell; the default chooses by grid, mode and cell type.
  std::function<std::unique_ptr<IInplaceEditor>(TFastGridWidget&, TGridCell)> EditorFactory;
  // A button cell (a report grid's type 11) was clicked with several
  // commands: the caption chosen from the popup, or empty. The default shows
  // a popup menu under the cell.
  std::function<std::string(TFastGridWidget&, TGridCell, const std::vector<std::string>& captions)>
      OnChooseButtonCommand;

  // Row-header width and column-header height of the current mode (grid
  // pixels).
  int RowHeaderWidth() const;
  int ColHeaderHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;


 Q_SIGNALS:
  void Refused(const QString& reason);
 private:
  // Grid pixels of a viewport point.
  QPoint ToGrid(const QPoint& pos) const;
  void HandleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
  void MoveBy(int dcol, int drow);
  void ExtendBy(int dcol, int drow);
  void TabMove(bool back);
  void UpdateScrollBars();
  void SelectionChanged(const TGridRect& selection, TGridCell current);
  void PaintHeaders(QPainter& p);
  void PaintDragSize(QPainter& p);
  bool ClickButtonCell(TGridCell cell);
  // Makes the first cell anchored in column `col` from `row` down (or in
  // row `row` from `col` rightwards) current.
  void MoveIntoLine(int col, int row, bool column);
  bool HitDropDown(TGridCell cell, const QPoint& gridPos) const;
  // A header border under the point: the column (row) whose right (bottom)
  // edge it is, or 0.
  int ColumnBorderAt(const QPoint& gridPos) const;
  int RowBorderAt(const QPoint& gridPos) const;
  void FinishResize(const QPoint& gridPos);
  void AutoScroll();
  QMimeData* SelectionMimeData() const;

  TFastGrid& grid_;
  TFastRepGrid* rep_;
  // Heights of automatic rows are measured with the painter's fonts; a
  // report grid measures through it while the widget lives.
  std::unique_ptr<ITextMetrics> metrics_;
  int measured_mode_ = -1;  // the work mode the heights were measured in
  TFastGridViewSource source_;
  TFastView view_;
  int zoom_ = 100;
  bool read_only_ = false;
  bool grid_lines_ = true;
  std::unique_ptr<IInplaceEditor> editor_;
  TGridCell moving_{1, 1};  // the moving corner of a selection extended by keys or mouse

  enum class TDrag { None, Cells, Columns, Rows, ResizeColumn, ResizeRow };
  TDrag drag_ = TDrag::None;
  int resize_index_ = 0;     // column or row being resized
  int resize_start_ = 0;     // grid pixel where the drag started
  int resize_size_ = 0;      // its size then
  QPoint last_mouse_;        // viewport pixels, for the scrolling timer
  QTimer scroll_timer_;
  TGridCell flash_{0, 0};
  QTimer flash_timer_;
  bool in_selection_change_ = false;
};

}  // namespace vexa
