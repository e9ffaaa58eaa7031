/*
 * Shows a TFastGrid in a zoomable scroll area and turns keys, mouse and clipboard actions into
 * calls on the grid. Device pixels become grid pixels through ToGrid (times 100 / zoom). The grid
 * is seen through a TFastView whose first visible row and column drive the scroll bars, and
 * painting goes through PaintCells. The grid calls back through OnSelectionChanged and
 * OnInvalidate, which repaint the widget and refresh the view. The widget keeps three pieces of
 * state: the selection's moving corner (moving_), the current mouse drag (drag_), and at most one
 * in-place editor (editor_). Calls that change the grid first run EndEdit, so typed text is stored
 * before the change.
 */
#include "editor/ui/grid_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/ui/cell_painter.h"
#include "editor/ui/grid_clipboard.h"
#include "editor/ui/inplace_editors.h"
#include "editor/ui/qt_metrics.h"

namespace vexa {
namespace {

// A header border is hit within three grid pixels on either side, so the grip is seven pixels wide
// (the test is abs(distance) <= 3).
constexpr int kResizeGrip = 3;     // grid pixels on either side of a header border
// Grid-pixel width of the zone at a cell's right edge where a click opens the drop-down (see
// HitDropDown).
constexpr int kDropDownWidth = 17;
constexpr int kShiftPageRows = 10;  // Shift+Page Up/Down extends by this many rows

// The anchor and the moving corner can lie in any order, and the result is normalised before it
// becomes the selection.
TGridRect Span(TGridCell a, TGridCell b) { return TGridRect{a.col, a.row, b.col, b.row}.Normalized(); }

}  // namespace

// view_ is built from source_, so source_ must be declared before view_ in the class: members are
// initialised in declaration order. rep_ is null for a plain grid.
TFastGridWidget::TFastGridWidget(TFastGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent),
      grid_(grid),
      rep_(dynamic_cast<TFastRepGrid*>(&grid)),
      source_(grid),
      view_(source_) {
  setFocusPolicy(Qt::StrongFocus);
  // Only report grids get text metrics, made at the grid's own pixels per inch. The destructor
  // removes them from the grid before metrics_ is destroyed.
  if (rep_) {
    metrics_ = std::make_unique<TQtTextMetrics>(grid_.PixelsPerInch());
    rep_->SetTextMetrics(metrics_.get());
    // List choices are passed on to the widget's OnSelectFromList. When that is unset, nothing is
    // asked and the value stays as it was.
    rep_->Lists.OnSelectFromList = [this](const std::string& list, std::string& value,
                                          const std::vector<std::string>& items) {
      if (OnSelectFromList) OnSelectFromList(*this, list, value, items);
    };
  }
  // Mouse tracking delivers moves with no button down, which mouseMoveEvent needs to show the
  // resize cursors over header borders.
  viewport()->setMouseTracking(true);
  // paintEvent fills the whole viewport itself before drawing, so Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_.OnSelectionChanged = [this](TFastGrid&, const TGridRect& s, TGridCell c) { SelectionChanged(s, c); };
  // The invalidated rectangle is ignored. Any change refreshes the view's layout and the scroll
  // bars and repaints the whole viewport.
  grid_.OnInvalidate = [this](const TGridRect&) {
    view_.Refresh();
    UpdateScrollBars();
    viewport()->update();
  };
  // While a drag is held outside the cell area, AutoScroll moves one line per tick.
  scroll_timer_.setInterval(60);
  connect(&scroll_timer_, &QTimer::timeout, this, [this] { AutoScroll(); });
  // The flash frame is drawn only while this timer runs. Its single timeout repaints the viewport
  // without the frame.
  flash_timer_.setSingleShot(true);
  connect(&flash_timer_, &QTimer::timeout, this, [this] { viewport()->update(); });
  // The current cell's selection covers its whole merged range from the start.
  if (grid_.MaxCol() > 0 && grid_.MaxRow() > 0) grid_.MoveTo(grid_.CurrentCell().col, grid_.CurrentCell().row);
  moving_ = grid_.CurrentCell();
  // Sets the header margins and the client size, then the scroll bars.
  Relayout();
}

TFastGridWidget::~TFastGridWidget() {
  if (editor_) {
    // Closing the widget commits what was typed, as any other close does.
    try {
      TFastRange* range = grid_.RangeAt(editor_->cell.col, editor_->cell.row);
      editor_->StoreToRange(range);
    } catch (const std::exception&) {
      // The grid stays as it was; a destructor cannot report.
    }
    QWidget* w = editor_.release()->Widget();
    delete w;
  }
  // The grid may outlive the widget. Its callbacks capture this widget, so they are cleared.
  grid_.OnSelectionChanged = nullptr;
  grid_.OnInvalidate = nullptr;
  if (rep_) {
    rep_->SetTextMetrics(nullptr);
    rep_->Lists.OnSelectFromList = nullptr;
  }
}

// ---- properties

void TFastGridWidget::SetZoomFactor(int percent) {
  // Any open editor is stored first.
  EndEdit();
  // ToGrid and Relayout divide by zoom_, so it is kept between 10 and 1000. A request of 0 becomes
  // 10, and 1500 becomes 1000.
  zoom_ = std::clamp(percent, 10, 1000);
  Relayout();
}

// A report grid keeps the read-only flag itself, and a plain grid uses the widget's own flag.
// SetReadOnly writes to the same place this reads.
bool TFastGridWidget::ReadOnly() const { return rep_ ? rep_->ReadOnly : read_only_; }

void TFastGridWidget::SetReadOnly(bool on) {
  if (rep_) rep_->ReadOnly = on;
  else read_only_ = on;
}

void TFastGridWidget::SetDrawGridLines(bool on) {
  grid_lines_ = on;
  viewport()->update();
}

void TFastGridWidget::Refuse(const QString& reason) {
  QApplication::beep();
  Q_EMIT Refused(reason);
}

void TFastGridWidget::SetTrackHeaders(bool on) {
  view_.SetTrackHeaders(on);
  UpdateScrollBars();
  viewport()->update();
}

// Plain grids count as design mode, so their column and row borders can always be dragged.
bool TFastGridWidget::DesignMode() const { return !rep_ || rep_->WorkMode() == wmDesign; }

int TFastGridWidget::RowHeaderWidth() const {
  // In work mode the headers shrink to the scroll-bar extent (plus 8 for the row header) and carry
  // no numbers. In other modes they are 100 by 20 grid pixels.
  if (rep_ && rep_->WorkMode() == wmWork) return style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  return 100;
}

int TFastGridWidget::ColHeaderHeight() const {
  if (rep_ && rep_->WorkMode() == wmWork) return style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return 20;
}

// measured_mode_ records the mode the automatic heights were computed for. Without a report grid
// or metrics nothing is computed.
void TFastGridWidget::RecomputeHeights() {
  if (!rep_ || !metrics_) return;
  measured_mode_ = rep_->WorkMode();
  rep_->RecomputeAutoHeights(*metrics_);
}

void TFastGridWidget::Relayout() {
  // An editor still open from another mode would write its text by the new
  // mode's rules (a list key as a template text, say): it goes unwritten.
  // The window ends editing before it switches modes.
  if (rep_ && editor_ && measured_mode_ != -1 && measured_mode_ != rep_->WorkMode()) {
    QWidget* w = editor_.release()->Widget();
    w->hide();
    w->deleteLater();
    setFocus();
  }
  // Heights are recomputed only when work mode is entered from another mode, not on every resize.
  if (rep_ && rep_->WorkMode() == wmWork && measured_mode_ != wmWork) RecomputeHeights();
  // Other modes are recorded, so a later switch to work mode recomputes the heights, and an open
  // editor is found out of date above.
  if (rep_ && rep_->WorkMode() != wmWork) measured_mode_ = rep_->WorkMode();
  // BeginUpdate/EndUpdate gather the margin and size changes into one layout of the view.
  view_.BeginUpdate();
  view_.SetMargins(RowHeaderWidth(), ColHeaderHeight(), 0, 0);
  // The view works in grid pixels. An 800-pixel viewport at 200% gives a client width of 400.
  view_.SetClientWidth(viewport()->width() * 100 / zoom_);
  view_.SetClientHeight(viewport()->height() * 100 / zoom_);
  view_.EndUpdate();
  UpdateScrollBars();
  if (editor_) editor_->PlaceEditor(EditorRect(editor_->cell));
  viewport()->update();
}

void TFastGridWidget::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  // Setting a bar's value would emit valueChanged and re-enter scrollContentsBy. The blockers keep
  // these writes silent.
  const QSignalBlocker bv(v), bh(h);
  // The bars count first rows (columns): the last value shows the end.
  const int rows = std::max(1, view_.LastRow() - view_.FirstRow() + 1);
  const int cols = std::max(1, view_.LastColumn() - view_.FirstColumn() + 1);
  // The bars count first rows and columns, not pixels. With 100 rows and 20 in view, the range is
  // 1..81 and the page step is 20.
  v->setRange(1, std::max(1, grid_.MaxRow() - rows + 1));
  v->setPageStep(rows);
  v->setValue(view_.FirstRow());
  h->setRange(1, std::max(1, grid_.MaxCol() - cols + 1));
  h->setPageStep(cols);
  h->setValue(view_.FirstColumn());
}

// The pixel deltas are ignored. The view scrolls to the bars' row and column values, and the bars
// are then reset to what the view actually shows first.
void TFastGridWidget::scrollContentsBy(int, int) {
  view_.BeginUpdate();
  view_.ScrollToColumn(horizontalScrollBar()->value());
  view_.ScrollToRow(verticalScrollBar()->value());
  view_.EndUpdate();
  UpdateScrollBars();
  if (editor_) editor_->PlaceEditor(EditorRect(editor_->cell));
  viewport()->update();
}

void TFastGridWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

// ---- geometry

QPoint TFastGridWidget::ToGrid(const QPoint& pos) const { return pos * 100 / zoom_; }

TGridCell TFastGridWidget::CellAtPoint(const QPoint& pos) const {
  const QPoint g = ToGrid(pos);
  return view_.CellAt(g.x(), g.y());
}

// The rectangle covers the whole merged range, from its top-left to its bottom-right cell. Scaling
// goes through 64-bit arithmetic. The view's right and bottom are exclusive, hence the -1 for
// QRect's inclusive corners. For a.left 100 and b.right 160 at 150%, the result runs from 150 to
// 239, 90 pixels wide.
QRect TFastGridWidget::CellScreenRect(TGridCell cell) const {
  const TGridRect r = grid_.CellRect(cell.col, cell.row);
  const TPixelRect a = view_.CellRect({r.left, r.top});
  const TPixelRect b = view_.CellRect({r.right, r.bottom});
  auto z = [this](int v) { return static_cast<int>(static_cast<int64_t>(v) * zoom_ / 100); };
  return QRect(QPoint(z(a.left), z(a.top)), QPoint(z(b.right) - 1, z(b.bottom) - 1));
}

QRect TFastGridWidget::EditorRect(TGridCell cell) const { return CellScreenRect(cell); }

// ---- selection

void TFastGridWidget::SelectionChanged(const TGridRect& selection, TGridCell current) {
  viewport()->update();
  if (OnSelectionChanged) OnSelectionChanged(*this, selection, current);
}

void TFastGridWidget::ScrollIntoView(TGridCell cell) {
  // Cells outside the grid (index 0) and cells already fully shown leave the view alone.
  if (cell.col < 1 || cell.row < 1 || view_.IsFullyVisible(cell)) return;
  // No update lock here: the view lays out "show as the last one" at once
  // and ignores it while locked.
  if (cell.row < view_.FirstRow()) view_.ScrollToRow(cell.row);
  else if (cell.row > view_.LastRow()) view_.ShowLastRow(cell.row);
  if (cell.col < view_.FirstColumn()) view_.ScrollToColumn(cell.col);
  else if (cell.col > view_.LastColumn()) view_.ShowLastColumn(cell.col);
  UpdateScrollBars();
  if (editor_) editor_->PlaceEditor(EditorRect(editor_->cell));
  viewport()->update();
}

void TFastGridWidget::MoveTo(int col, int row) {
  EndEdit();
  // The current cell is read back because the grid may place it other than at (col, row), for
  // example on a merged range. moving_ follows what the grid chose.
  grid_.MoveTo(col, row);
  moving_ = grid_.CurrentCell();
  ScrollIntoView(moving_);
}

void TFastGridWidget::Flash(TGridCell cell, int ms) {
  flash_ = cell;
  flash_timer_.start(ms);
  viewport()->update();
}

void TFastGridWidget::ExtendTo(TGridCell to) {
  EndEdit();
  // The std::max(1, …) keeps std::clamp's lower bound no higher than its upper bound when the grid
  // has no columns or rows. The anchor stays where it is and only the moving corner changes.
  to.col = std::clamp(to.col, 1, std::max(1, grid_.MaxCol()));
  to.row = std::clamp(to.row, 1, std::max(1, grid_.MaxRow()));
  moving_ = to;
  grid_.SetSelection(Span(grid_.SelectionAnchor(), to));
  ScrollIntoView(to);
}

void TFastGridWidget::MoveBy(int dcol, int drow) {
  const TGridCell cur = grid_.CurrentCell();
  MoveTo(cur.col + dcol, cur.row + drow);
}

void TFastGridWidget::ExtendBy(int dcol, int drow) {
  TGridCell to = moving_;
  // The moving corner passes over hidden columns and rows as a move does.
  auto step = [](int pos, int d, int max, auto hidden) {
    if (d == 0) return pos;
    int p = std::clamp(pos + d, 1, max);
    const int dir = d > 0 ? 1 : -1;
    while (p > 1 && p < max && hidden(p)) p += dir;
    return hidden(p) ? pos : p;
  };
  to.col = step(to.col, dcol, grid_.MaxCol(), [this](int c) { return grid_.ColWidth(c) == 0; });
  to.row = step(to.row, drow, grid_.MaxRow(), [this](int r) { return grid_.RowHeight(r) == 0; });
  ExtendTo(to);
}

// Tab wraps by rows. From a range touching the last column it goes to column 1 of the row below
// the range, and Shift+Tab from column 1 goes to the last column of the row above. At the grid's
// first or last row nothing moves.
void TFastGridWidget::TabMove(bool back) {
  const TGridCell cur = grid_.CurrentCell();
  const TGridRect r = grid_.CellRect(cur.col, cur.row);
  if (!back && r.right >= grid_.MaxCol()) {
    if (r.bottom < grid_.MaxRow()) MoveTo(1, r.bottom + 1);
  } else if (back && r.left <= 1) {
    if (r.top > 1) MoveTo(grid_.MaxCol(), r.top - 1);
  } else {
    MoveBy(back ? -1 : 1, 0);
  }
}

// ---- keyboard

bool TFastGridWidget::event(QEvent* event) {
  // Tab and Shift+Tab move the current cell instead of the focus.
  if (event->type() == QEvent::KeyPress) {
    // QWidget::event would treat Tab as focus navigation before keyPressEvent sees it, so the key
    // is taken here.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TFastGridWidget::keyPressEvent(QKeyEvent* event) {
  // A key consumed by OnKeyCommand goes no further.
  if (OnKeyCommand && OnKeyCommand(*this, event->key(), event->modifiers())) return;
  HandleKey(event->key(), event->modifiers(), event->text());
}

// The editor passes on keys it does not handle itself. The value is stored and the focus comes
// back to the grid. Return moves down, Escape only closes, and other keys are handled with no
// text, so they cannot start a new editor.
void TFastGridWidget::EditorKey(int key, Qt::KeyboardModifiers modifiers) {
  EndEdit();
  setFocus();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: MoveBy(0, 1); break;
    case Qt::Key_Escape: break;
    default: HandleKey(key, modifiers, {});
  }
}

void TFastGridWidget::HandleKey(int key, Qt::KeyboardModifiers mods, const QString& text) {
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const TGridCell cur = grid_.CurrentCell();
  // Page Up/Down move by the number of rows now in view, at least 1.
  const int page = std::max(1, view_.LastRow() - view_.FirstRow() + 1);
  if (ctrl && !shift) {
    switch (key) {
      case Qt::Key_C:
      case Qt::Key_Insert: CopySelection(); return;
      case Qt::Key_V:
        if (!Paste()) Refuse();
        return;
      case Qt::Key_Z: Undo(); return;
      // Ctrl+A runs the report grid's AutoSort rather than selecting all. It does nothing on plain
      // or read-only grids.
      case Qt::Key_A:
        if (rep_ && !ReadOnly()) {
          EndEdit();
          rep_->AutoSort();
        }
        return;
      default: break;
    }
  }
  if (shift && key == Qt::Key_Insert) {
    if (!Paste()) Refuse();
    return;
  }
  switch (key) {
    case Qt::Key_Left: shift ? ExtendBy(-1, 0) : MoveBy(-1, 0); return;
    case Qt::Key_Right: shift ? ExtendBy(1, 0) : MoveBy(1, 0); return;
    case Qt::Key_Up: shift ? ExtendBy(0, -1) : MoveBy(0, -1); return;
    case Qt::Key_Down: shift ? ExtendBy(0, 1) : MoveBy(0, 1); return;
    // With Shift, Page Up/Down extend by a fixed 10 rows, not by the page.
    case Qt::Key_PageUp: shift ? ExtendBy(0, -kShiftPageRows) : MoveBy(0, -page); return;
    case Qt::Key_PageDown: shift ? ExtendBy(0, kShiftPageRows) : MoveBy(0, page); return;
    case Qt::Key_Home:
      // Shift+Home/End extend from the moving corner. Without Shift they move from the current
      // cell.
      if (shift) ExtendTo(ctrl ? TGridCell{moving_.col, 1} : TGridCell{1, moving_.row});
      else ctrl ? MoveTo(cur.col, 1) : MoveTo(1, cur.row);
      return;
    case Qt::Key_End:
      if (shift) ExtendTo(ctrl ? TGridCell{moving_.col, grid_.MaxRow()} : TGridCell{grid_.MaxCol(), moving_.row});
      else ctrl ? MoveTo(cur.col, grid_.MaxRow()) : MoveTo(grid_.MaxCol(), cur.row);
      return;
    case Qt::Key_Tab: TabMove(false); return;
    case Qt::Key_Backtab: TabMove(true); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return opens the editor with its drop-down. Only when no editor opens does it move down.
      if (!OpenEditor({}, true)) MoveBy(0, 1);
      return;
    case Qt::Key_F2: OpenEditor(); return;
    case Qt::Key_Escape: EndEdit(); return;
    case Qt::Key_Delete:
      if (!ReadOnly()) DeleteSelection();
      return;
    default: break;
  }
  // A printable key without Ctrl or Alt opens the editor with that text typed in.
  if (!text.isEmpty() && !ctrl && !(mods & Qt::AltModifier) && text.at(0).isPrint() && !OpenEditor(text)) {
    // A value cell that takes no keys says why; other cells stay silent.
    const TGridRect r = grid_.CellRect(cur.col, cur.row);
    const TFastRepRange* cell = rep_ ? RepRangeAt(*rep_, r.left, r.top) : nullptr;
    const std::string why = cell ? rep_->EditRefusal(*cell) : std::string();
    if (!why.empty()) Refuse(QString::fromStdString(why));
  }
}

// ---- editing

bool TFastGridWidget::OpenEditor(const QString& typed, bool dropDown) {
  // Closing any open editor first keeps at most one open.
  EndEdit();
  const TGridCell cur = grid_.CurrentCell();
  if (cur.col < 1 || cur.row < 1 || cur.col > grid_.MaxCol() || cur.row > grid_.MaxRow()) return false;
  // A read-only plain grid refuses here. For report grids no read-only check is made in this
  // method.
  if (!rep_ && read_only_) return false;
  std::unique_ptr<IInplaceEditor> ed = EditorFactory ? EditorFactory(*this, cur) : CreateInplaceEditor(*this, cur);
  if (!ed) return false;
  // Scrolling comes before EditorRect, so the editor is placed where the cell now shows.
  ScrollIntoView(cur);
  ed->grid = this;
  ed->cell = cur;
  QWidget* w = ed->Widget();
  w->setParent(viewport());
  ed->LoadFromRange(grid_.RangeAt(cur.col, cur.row));
  ed->PlaceEditor(EditorRect(cur));
  editor_ = std::move(ed);
  w->show();
  w->setFocus();
  if (!typed.isEmpty()) editor_->TypeFirst(typed);
  if (dropDown) editor_->DropDown();
  return true;
}

void TFastGridWidget::EndEdit() {
  if (!editor_) return;
  // Moving the editor out first means any call made while its value is stored finds no editor and
  // returns at once.
  std::unique_ptr<IInplaceEditor> ed = std::move(editor_);
  // The focus comes back when it was in the editor (or its drop-down) or
  // nowhere; a close because the user clicked into another window leaves it.
  QWidget* focus = QApplication::focusWidget();
  // The focus is taken back when it was in the editor or its drop-down, on the grid, nowhere, or
  // in another window.
  const bool hadFocus = !focus || focus == this || ed->Widget()->isAncestorOf(focus) || ed->Widget() == focus ||
                        focus->window() != window();
  try {
    ed->StoreToRange(grid_.RangeAt(ed->cell.col, ed->cell.row));
  } catch (const std::exception& e) {
    // A handler of the grid failed while the value was written; the grid
    // keeps what it had and the user hears about it.
    Refuse(QString::fromStdString(e.what()));
    std::fprintf(stderr, "vexa: %s\n", e.what());
  }
  // The editor may be the sender of the event that closes it: it goes once
  // the event is done.
  QWidget* w = ed.release()->Widget();
  w->hide();
  w->deleteLater();
  if (hadFocus) setFocus();
  viewport()->update();
}

// ---- clipboard and commands

QMimeData* TFastGridWidget::SelectionMimeData() const { return GridSelectionMimeData(grid_); }

// QClipboard takes ownership of the new mime data.
void TFastGridWidget::CopySelection() { QApplication::clipboard()->setMimeData(SelectionMimeData()); }

void TFastGridWidget::CopyCells() {
  // A plain grid copies all the formats; a report grid copies only its cells' text.
  if (!rep_) return CopySelection();
  QApplication::clipboard()->setText(QString::fromStdString(rep_->CopyCellsText(grid_.Selection())));
}

bool TFastGridWidget::PasteAt(TGridCell cell) {
  if (ReadOnly()) return false;
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return false;
  EndEdit();
  // Only the clipboard's plain text is pasted. Empty text or a read-only grid returns false, which
  // callers turn into Refuse.
  return grid_.PasteText(cell, text.toStdString());
}

void TFastGridWidget::DeleteSelection() {
  if (ReadOnly()) return;
  EndEdit();
  grid_.ClearContent(grid_.Selection());
}

void TFastGridWidget::Undo() {
  EndEdit();
  grid_.Undo();
  // Undo can change sizes and counts, so the view is refreshed along with the bars.
  view_.Refresh();
  UpdateScrollBars();
  viewport()->update();
}

// ---- painting

void TFastGridWidget::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
  TCellPaintOptions options;
  options.zoom = zoom_;
  options.gridLines = grid_lines_;
  const double z = zoom_ / 100.0;
  // The cells start after the headers. PaintCells takes a device origin, so the header sizes are
  // scaled by zoom.
  PaintCells(p, grid_, ViewArea(view_), QPointF(RowHeaderWidth() * z, ColHeaderHeight() * z), options);
  if (flash_timer_.isActive()) {
    QPen pen(QColor(0xFF, 0x8C, 0x00), 3);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // CellScreenRect is already in device pixels, so the frame is drawn before the scale. The
    // one-pixel inset keeps most of the 3-pixel pen inside the cell.
    p.drawRect(CellScreenRect(flash_).adjusted(1, 1, -1, -1));
  }
  p.save();
  // The headers, the resize guide and the size tip are drawn in grid pixels, on top of the cells.
  p.scale(z, z);
  PaintHeaders(p);
  if (drag_ == TDrag::ResizeColumn || drag_ == TDrag::ResizeRow) {
    const QPoint g = ToGrid(last_mouse_);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    // The dashed guide follows the mouse until release. The size is changed only in FinishResize.
    if (drag_ == TDrag::ResizeColumn) p.drawLine(g.x(), 0, g.x(), view_.ScrolledArea().bottom);
    else p.drawLine(0, g.y(), view_.ScrolledArea().right, g.y());
  }
  if (drag_ == TDrag::Cells) PaintDragSize(p);
  p.restore();
}

void TFastGridWidget::PaintHeaders(QPainter& p) {
  const QColor face(0xF0, 0xF0, 0xF0), line(0xA0, 0xA0, 0xA0), marked(0xD8, 0xE4, 0xF0);
  const TGridRect& sel = grid_.Selection();
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  const bool numbers = !(rep_ && rep_->WorkMode() == wmWork);
  const int rowHeader = RowHeaderWidth(), colHeader = ColHeaderHeight();
  for (const TViewSegment& c : view_.ColumnSegments()) {
    // Index 0 and kTailIndex mark the margin and the tail, which get no header.
    if (c.index == 0 || c.index == kTailIndex || c.size <= 0) continue;
    const QRect r(c.offset, 0, c.size, colHeader);
    p.fillRect(r, c.index >= sel.left && c.index <= sel.right ? marked : face);
    p.setPen(line);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    if (numbers) {
      p.setPen(Qt::black);
      p.drawText(r, Qt::AlignCenter, QString::number(c.index));
    }
  }
  for (const TViewSegment& s : view_.RowSegments()) {
    if (s.index == 0 || s.index == kTailIndex || s.size <= 0) continue;
    const QRect r(0, s.offset, rowHeader, s.size);
    p.fillRect(r, s.index >= sel.top && s.index <= sel.bottom ? marked : face);
    p.setPen(line);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    if (numbers) {
      p.setPen(Qt::black);
      p.drawText(r.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(s.index));
    }
  }
  // The corner is filled last, covering any header drawn under it.
  p.fillRect(QRect(0, 0, rowHeader, colHeader), face);
  p.setPen(line);
  p.drawRect(QRect(0, 0, rowHeader - 1, colHeader - 1));
}

void TFastGridWidget::PaintDragSize(QPainter& p) {
  const TGridRect& s = grid_.Selection();
  // The tip sits 12 grid pixels right of and below the mouse and shows the selection's Width and
  // Height.
  const QString text = QStringLiteral("Ширина: %1\nВысота: %2").arg(s.Width()).arg(s.Height());
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  const QPoint g = ToGrid(last_mouse_) + QPoint(12, 12);
  const QRect box = p.fontMetrics().boundingRect(QRect(g, QSize(300, 100)), Qt::AlignLeft, text).adjusted(-3, -2, 3, 2);
  p.fillRect(box, QColor(0xFF, 0xFF, 0xE1));
  p.setPen(Qt::black);
  p.drawRect(box);
  p.drawText(box.adjusted(3, 2, -3, -2), Qt::AlignLeft, text);
}

// ---- mouse

int TFastGridWidget::ColumnBorderAt(const QPoint& g) const {
  // Only points within the column header band count. The first column whose right edge (offset +
  // full size, not the shown size) lies within the grip is returned, and 0 means none. A column at
  // offset 140 with full size 60 is hit for x from 197 to 203.
  if (g.y() >= ColHeaderHeight()) return 0;
  for (const TViewSegment& c : view_.ColumnSegments()) {
    if (c.index == 0 || c.index == kTailIndex) continue;
    if (std::abs(g.x() - (c.offset + c.full)) <= kResizeGrip) return c.index;
  }
  return 0;
}

int TFastGridWidget::RowBorderAt(const QPoint& g) const {
  if (g.x() >= RowHeaderWidth()) return 0;
  for (const TViewSegment& r : view_.RowSegments()) {
    if (r.index == 0 || r.index == kTailIndex) continue;
    if (std::abs(g.y() - (r.offset + r.full)) <= kResizeGrip) return r.index;
  }
  return 0;
}

void TFastGridWidget::MoveIntoLine(int col, int row, bool column) {
  // The current cell of a whole column (row) is the first cell from here on
  // that is anchored in it: a merged range reaching in from the side would
  // put the current cell outside the selection.
  const int last = column ? grid_.MaxRow() : grid_.MaxCol();
  // The search runs down (or across) from the given line, tries at most 10000 cells, and skips
  // hidden rows or columns. With no match the plain cell is used.
  for (int i = column ? row : col, tries = 0; i <= last && tries < 10000; ++i, ++tries) {
    const TGridRect r = column ? grid_.CellRect(col, i) : grid_.CellRect(i, row);
    if (column ? (r.left == col && grid_.RowHeight(r.top) > 0) : (r.top == row && grid_.ColWidth(r.left) > 0)) {
      grid_.MoveTo(r.left, r.top);
      return;
    }
  }
  grid_.MoveTo(col, row);
}

bool TFastGridWidget::HitDropDown(TGridCell cell, const QPoint& g) const {
  if (!rep_ || rep_->WorkMode() != wmWork) return false;
  // The range is looked up at the cell, then at the anchor of its merged range. The button zone is
  // the last 17 grid pixels of the merged range's right edge.
  const TFastRepRange* range = RepRangeAt(grid_, cell.col, cell.row);
  const TGridRect r = grid_.CellRect(cell.col, cell.row);
  if (!range) range = RepRangeAt(grid_, r.left, r.top);
  if (!range || !HasDropDownButton(range->CellType())) return false;
  const TPixelRect right = view_.CellRect({r.right, r.bottom});
  return g.x() >= right.right - kDropDownWidth && g.x() < right.right;
}

bool TFastGridWidget::ClickButtonCell(TGridCell cell) {
  if (!rep_ || rep_->WorkMode() != wmWork) return false;
  const TGridRect r = grid_.CellRect(cell.col, cell.row);
  const TFastRepRange* range = RepRangeAt(grid_, r.left, r.top);
  if (!range || range->CellType() != ctButton) return false;
  const auto pairs = TFastRepGrid::ButtonCommands(*range);
  // A button cell without commands still returns true, so the click does nothing else.
  if (pairs.empty()) return true;
  std::string command = pairs.front().second;
  if (pairs.size() > 1) {
    std::vector<std::string> captions;
    for (const auto& p : pairs) captions.push_back(p.first);
    std::string chosen;
    if (OnChooseButtonCommand) {
      chosen = OnChooseButtonCommand(*this, {r.left, r.top}, captions);
    } else {
      QMenu menu(this);
      for (const auto& c : captions) menu.addAction(QString::fromStdString(c));
      const QRect cellRect = CellScreenRect({r.left, r.top});
      if (QAction* a = menu.exec(viewport()->mapToGlobal(cellRect.bottomLeft()))) chosen = a->text().toStdString();
    }
    command.clear();
    // The choice is matched by caption. A cancelled menu or an unknown caption runs nothing.
    for (const auto& p : pairs)
      if (p.first == chosen) command = p.second;
    if (command.empty()) return true;
  }
  rep_->ExecuteCommand(command, *range);
  // Relayout follows the command, so the view and heights match whatever the command changed.
  Relayout();
  return true;
}

void TFastGridWidget::mousePressEvent(QMouseEvent* event) {
  setFocus();
  last_mouse_ = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  const QPoint g = ToGrid(last_mouse_);
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const TGridCell cell = view_.CellAt(g.x(), g.y());
  if (DesignMode()) {
    // Requiring x past the row header stops the corner area from counting as a column border.
    if (int col = ColumnBorderAt(g); col > 0 && g.x() >= RowHeaderWidth()) {
      EndEdit();
      drag_ = TDrag::ResizeColumn;
      resize_index_ = col;
      resize_start_ = g.x();
      resize_size_ = grid_.ColWidth(col);
      return;
    }
    if (int row = RowBorderAt(g); row > 0 && g.y() >= ColHeaderHeight()) {
      EndEdit();
      drag_ = TDrag::ResizeRow;
      resize_index_ = row;
      resize_start_ = g.y();
      resize_size_ = grid_.RowHeight(row);
      return;
    }
  }
  // Only (0, 0) inside both header bands, the corner, selects the whole grid.
  if (cell.col == 0 && cell.row == 0) {
    if (g.x() < RowHeaderWidth() && g.y() < ColHeaderHeight()) {
      EndEdit();
      grid_.SetSelection(grid_.WholeGrid());
    }
    return;
  }
  if (cell.row == 0 && g.y() < ColHeaderHeight()) {  // a column header
    EndEdit();
    const int from = shift ? grid_.SelectionAnchor().col : cell.col;
    // Without Shift, the current cell moves into the clicked column, starting at the first row in
    // view. The moving corner is set at the bottom so a drag extends whole columns.
    if (!shift) MoveIntoLine(cell.col, view_.FirstRow(), true);
    grid_.SetSelection({from, 1, cell.col, grid_.MaxRow()});
    moving_ = {cell.col, grid_.MaxRow()};
    drag_ = TDrag::Columns;
    return;
  }
  if (cell.col == 0 && g.x() < RowHeaderWidth()) {  // a row header
    EndEdit();
    const int from = shift ? grid_.SelectionAnchor().row : cell.row;
    if (!shift) MoveIntoLine(view_.FirstColumn(), cell.row, false);
    grid_.SetSelection({1, from, grid_.MaxCol(), cell.row});
    moving_ = {grid_.MaxCol(), cell.row};
    drag_ = TDrag::Rows;
    return;
  }
  if (cell.col == 0 || cell.row == 0) return;
  if (shift) {
    ExtendTo(cell);
    drag_ = TDrag::Cells;
    return;
  }
  // The drop-down hit is tested before MoveTo, because MoveTo may scroll and shift the cells under
  // g.
  const bool dropDown = HitDropDown(cell, g);
  MoveTo(cell.col, cell.row);
  if (ClickButtonCell(cell)) return;
  if (dropDown) {
    OpenEditor({}, true);
    return;
  }
  drag_ = TDrag::Cells;
}

void TFastGridWidget::mouseMoveEvent(QMouseEvent* event) {
  last_mouse_ = event->position().toPoint();
  const QPoint g = ToGrid(last_mouse_);
  if (drag_ == TDrag::None) {
    const bool onBorder = DesignMode() && ((ColumnBorderAt(g) > 0 && g.x() >= RowHeaderWidth()) ||
                                           (RowBorderAt(g) > 0 && g.y() >= ColHeaderHeight()));
    const bool onColumnBorder = onBorder && ColumnBorderAt(g) > 0;
    viewport()->setCursor(onBorder ? (onColumnBorder ? Qt::SplitHCursor : Qt::SplitVCursor) : Qt::ArrowCursor);
    return;
  }
  if (drag_ == TDrag::ResizeColumn || drag_ == TDrag::ResizeRow) {
    viewport()->update();
    return;
  }
  // Dragging over the headers or outside the viewport starts the auto-scroll timer, and coming
  // back in stops it.
  const bool outside = !viewport()->rect().contains(last_mouse_) || g.x() < RowHeaderWidth() ||
                       g.y() < ColHeaderHeight();
  if (outside) {
    if (!scroll_timer_.isActive()) scroll_timer_.start();
  } else {
    scroll_timer_.stop();
  }
  // The point is pushed into the cell area so that positions over the headers map to the first
  // cell in view.
  TGridCell cell = view_.CellAt(std::max(g.x(), RowHeaderWidth()), std::max(g.y(), ColHeaderHeight()));
  if (drag_ == TDrag::Columns) cell = {cell.col, grid_.MaxRow()};
  if (drag_ == TDrag::Rows) cell = {grid_.MaxCol(), cell.row};
  if (cell.col > 0 && cell.row > 0 && !(cell == moving_)) {
    moving_ = cell;
    grid_.SetSelection(Span(grid_.SelectionAnchor(), cell));
  }
  viewport()->update();
}

void TFastGridWidget::AutoScroll() {
  if (drag_ == TDrag::None) {
    scroll_timer_.stop();
    return;
  }
  const QPoint g = ToGrid(last_mouse_);
  const QRect area(QPoint(RowHeaderWidth(), ColHeaderHeight()), ToGrid(QPoint(viewport()->width(), viewport()->height())));
  TGridCell to = moving_;
  if (drag_ != TDrag::Rows) {
    // Each tick moves the corner one line beyond the cells in view. A row drag never scrolls
    // sideways, and a column drag never scrolls vertically.
    if (g.x() < area.left()) to.col = std::max(1, view_.FirstColumn() - 1);
    if (g.x() > area.right()) to.col = std::min(grid_.MaxCol(), view_.LastColumn() + 1);
  }
  if (drag_ != TDrag::Columns) {
    if (g.y() < area.top()) to.row = std::max(1, view_.FirstRow() - 1);
    if (g.y() > area.bottom()) to.row = std::min(grid_.MaxRow(), view_.LastRow() + 1);
  }
  if (!(to == moving_)) {
    moving_ = to;
    grid_.SetSelection(Span(grid_.SelectionAnchor(), to));
    ScrollIntoView(to);
  }
}

void TFastGridWidget::FinishResize(const QPoint& g) {
  const bool column = drag_ == TDrag::ResizeColumn;
  const int delta = (column ? g.x() : g.y()) - resize_start_;
  if (delta == 0) return;
  const TGridRect& sel = grid_.Selection();
  const bool wholeCols = sel.top == 1 && sel.bottom == grid_.MaxRow();
  const bool wholeRows = sel.left == 1 && sel.right == grid_.MaxCol();
  // Dragging a column border while whole rows (not the whole grid) are
  // selected moves it in those rows only.
  if (column && wholeRows && !wholeCols) {
    grid_.MoveColumnBorderInRows(resize_index_, delta, sel.top, sel.bottom);
    return;
  }
  int first = resize_index_, last = resize_index_;
  // Dragging the last border of whole selected columns (rows) spreads the
  // change evenly over all of them.
  if (column && wholeCols && resize_index_ == sel.right) first = sel.left;
  if (!column && wholeRows && resize_index_ == sel.bottom) first = sel.top;
  const int count = last - first + 1;
  // The guards gather the changes into one update and one undo step, so a single Undo reverses the
  // whole resize.
  TUpdateGuard update(grid_);
  TUndoGroupGuard group(grid_);
  for (int i = first; i <= last; ++i) {
    // The remainder goes to the last line. For a delta of 10 over 3 columns the shares are 3, 3
    // and 4, and for -10 they are -3, -3 and -4. A size never goes below 0.
    const int share = delta / count + (i == last ? delta % count : 0);
    if (column) grid_.SetColWidth(i, std::max(0, grid_.ColWidth(i) + share));
    else grid_.SetRowHeight(i, std::max(0, grid_.RowHeight(i) + share));
  }
}

void TFastGridWidget::mouseReleaseEvent(QMouseEvent* event) {
  last_mouse_ = event->position().toPoint();
  scroll_timer_.stop();
  if (drag_ == TDrag::ResizeColumn || drag_ == TDrag::ResizeRow) FinishResize(ToGrid(last_mouse_));
  drag_ = TDrag::None;
  // The view is refreshed because a resize may have changed sizes.
  view_.Refresh();
  UpdateScrollBars();
  viewport()->update();
}

void TFastGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  const TGridCell cell = CellAtPoint(event->position().toPoint());
  if (cell.col == 0 || cell.row == 0 || event->button() != Qt::LeftButton) return;
  // The press before the double click started a cell drag, which is dropped here.
  drag_ = TDrag::None;
  OpenEditor({}, true);
}

void TFastGridWidget::wheelEvent(QWheelEvent* event) {
  // One notch is 120. Smaller deltas, as from touchpads, divide to 0 and are ignored.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  view_.ScrollToRow(view_.FirstRow() - steps);
  UpdateScrollBars();
  if (editor_) editor_->PlaceEditor(EditorRect(editor_->cell));
  viewport()->update();
}

void TFastGridWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (!OnPopupMenu) return;
  // A menu opened from the keyboard appears at the current cell's centre.
  const QPoint pos = event->reason() == QContextMenuEvent::Mouse ? event->pos() : EditorRect(grid_.CurrentCell()).center();
  const QPoint g = ToGrid(pos);
  TGridCell cell = view_.CellAt(g.x(), g.y());
  TPopupArea area = paCell;
  if (g.x() < RowHeaderWidth() && g.y() < ColHeaderHeight()) area = paCorner;
  else if (g.y() < ColHeaderHeight()) area = paColumnHeader;
  else if (g.x() < RowHeaderWidth()) area = paRowHeader;
  else if (cell.col > 0 && cell.row > 0 && !grid_.Selection().Contains(cell.col, cell.row)) MoveTo(cell.col, cell.row);
  if (area == paCell && (cell.col == 0 || cell.row == 0)) cell = grid_.CurrentCell();
  OnPopupMenu(*this, area, cell, viewport()->mapToGlobal(pos));
}

bool TFastGridWidget::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && rep_) {
    auto* help = static_cast<QHelpEvent*>(event);
    const TGridCell cell = CellAtPoint(help->pos());
    const TGridRect r = grid_.CellRect(cell.col, cell.row);
    const TFastRepRange* range = cell.col > 0 && cell.row > 0 ? RepRangeAt(grid_, r.left, r.top) : nullptr;
    const std::string hint = range ? rep_->CellHint(*range) : std::string();
    if (hint.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), QString::fromStdString(hint), viewport());
    // The event is taken here, so Qt shows no default tooltip for the viewport.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace vexa
