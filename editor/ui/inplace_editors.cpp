/*
 * Builds and runs the editors that a grid widget opens over a single cell: single-line and
 * wrapping text, integer and fixed-decimal numbers, text with a dictionary button, attribute
 * editors for the design work modes, a date field and a drop-down list. CreateInplaceEditor picks
 * the class from the report grid's work mode and the cell's type. The widget then calls
 * LoadFromRange to fill the editor and StoreToRange to write it back. Each editor remembers the
 * value it opened with and writes only a changed value, mostly through CommitCellText. Keys that
 * end the edit or leave the cell go back to the widget through EditorKey.
 */
#include "editor/ui/inplace_editors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <charconv>

#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_dict_map.h"
#include "editor/ui/grid_widget.h"
#include "editor/ui/qt_metrics.h"

namespace vexa {
namespace {

// Cell text uses CR LF line breaks. Dropping every CR leaves the bare LF that the Qt editor uses,
// and ToCellText restores CR LF on the way back.
QString FromStd(const std::string& s) {
  QString q = QString::fromStdString(s);
  q.remove(QLatin1Char('\r'));
  return q;
}

// The editor's text as the cell keeps it: line breaks as CR LF.
std::string ToCellText(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return t.toStdString();
}

// Scales the style's pixel size by the zoom percentage, using integer division. For example, 13 px
// at zoom 150 gives 13*150/100 = 19. The floor of 1 keeps a small zoom from giving a zero pixel
// size.
QFont EditorFont(const TFastGrid& grid, const TFastStyle& style, int zoom) {
  QFont font = StyleFont(style, grid.PixelsPerInch());
  font.setPixelSize(std::max(1, font.pixelSize() * zoom / 100));
  return font;
}

// halign 2 maps to right and 3 to centred; every other value falls back to left.
Qt::Alignment StyleAlignment(const TFastStyle& style) {
  switch (style.halign) {
    case 2: return Qt::AlignRight;
    case 3: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Tab and Shift+Tab reach the editor's key handler instead of moving the
// focus (they go back to the grid from there).
bool SendTabToKeyHandler(QEvent* e, QWidget* editor, void (*handler)(QWidget*, QKeyEvent*)) {
  // Only key presses of Tab or Backtab are taken. Returning true keeps QWidget::event from using
  // them to move focus.
  if (e->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
  handler(editor, key);
  return true;
}

// These keys leave the text editor for the widget. Left and Right are not among them, so they
// still move the caret inside the text.
bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    default: return false;
  }
}

// Gives null for a non-report range, and also when range itself is null.
const TFastRepRange* AsRep(const TFastRange* range) { return dynamic_cast<const TFastRepRange*>(range); }

// A cell the design-mode editors may change: one a report template binds.
bool IsBoundForDesign(const TFastRepRange* cell) {
  // A null cell counts as unbound. A static cell counts as bound only with a nonzero col_id or a
  // non-empty param.
  return cell && (cell->CellType() != ctStatic || cell->col_id != 0 || !cell->param.empty());
}

// A blank or all-space text parses as 0 and succeeds. Otherwise the whole trimmed text must be a
// base-10 int with nothing after it: " 12 " gives 12, while "12a" fails and so does a value
// outside int range.
bool ParseInt(std::string_view s, int& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) {
    out = 0;
    return true;
  }
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "знака" after 1, 21, 31 ..., "знаков" after the other counts ("не больше
// 2 знаков").
QString SignsWord(int n) {
  // The n % 100 check keeps 11, 111 and so on on the second form. For example, 21 takes the first
  // form, while 11 and 12 take the second.
  return n % 10 == 1 && n % 100 != 11 ? QStringLiteral("знака") : QStringLiteral("знаков");
}

}  // namespace

// Writes through the report grid's SetValue when both the grid and the range are report types, and
// through SetText otherwise. With no range yet, an empty text writes nothing and a cell outside
// 1..MaxCol by 1..MaxRow is ignored. Otherwise the range is created and written inside one update
// and one undo group.
void CommitCellText(TFastGrid& grid, TGridCell cell, TFastRange* range, const std::string& text) {
  if (!range) {
    if (text.empty() || cell.col < 1 || cell.row < 1 || cell.col > grid.MaxCol() || cell.row > grid.MaxRow()) return;
    TUpdateGuard update(grid);
    TUndoGroupGuard group(grid);
    // The snapshot of the one-cell rectangle is taken before EnsureRange changes the grid.
    // EnsureRange runs inside the suspension scope, and that scope ends before the value is
    // written.
    grid.RecordSnapshot("RC", {cell.col, cell.row, cell.col, cell.row});
    {
      TUndoSuspension quiet(grid);
      range = grid.EnsureRange({cell.col, cell.row, cell.col, cell.row});
    }
    // EnsureRange may return a plain range even on a report grid, so SetValue is chosen only when
    // both casts succeed.
    if (auto* rep = dynamic_cast<TFastRepGrid*>(&grid); rep && dynamic_cast<TFastRepRange*>(range))
      rep->SetValue(*static_cast<TFastRepRange*>(range), text);
    else
      grid.SetText(range, text);
    return;
  }
  // An existing range is written directly; this path takes no update guard, undo group or
  // snapshot.
  auto* rep = dynamic_cast<TFastRepGrid*>(&grid);
  auto* repRange = dynamic_cast<TFastRepRange*>(range);
  if (rep && repRange) rep->SetValue(*repRange, text);
  else grid.SetText(range, text);
}

// ---------------------------------------------------------------- text editors

TFastInplaceEditor::TFastInplaceEditor(TFastGridWidget& widget, TGridCell c) {
  // Frameless, with no contents margins and a 1-pixel document margin. setTabChangesFocus(false)
  // lets Tab be typed into keyPressEvent rather than move focus.
  grid = &widget;
  cell = c;
  setFrameStyle(QFrame::NoFrame);
  setContentsMargins(0, 0, 0, 0);
  document()->setDocumentMargin(1);
  setTabChangesFocus(false);
  SetMultiLine(false);
  setReadOnly(widget.ReadOnly());
}

// multi_line_ also decides, in Insert, whether typed or pasted line breaks survive, and whether
// Ctrl+Enter adds one. Scroll bars stay off in both modes.
void TFastInplaceEditor::SetMultiLine(bool on) {
  multi_line_ = on;
  setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Only the alignment of the document's default text option changes; its other settings are kept.
void TFastInplaceEditor::SetAlignment(Qt::Alignment alignment) {
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(alignment);
  document()->setDefaultTextOption(option);
}

QString TFastInplaceEditor::Text() const { return toPlainText(); }

// Font and alignment come from the range's style, or the grid default when range is null, scaled
// by the zoom. opening_ keeps the CR-free text, so StoreToRange and Esc can compare against it and
// restore it.
void TFastInplaceEditor::LoadFromRange(const TFastRange* range) {
  const TFastGrid& g = grid->Grid();
  const TFastStyle& style = range ? range->Style() : g.DefaultStyle();
  setFont(EditorFont(g, style, grid->ZoomFactor()));
  SetAlignment(StyleAlignment(style));
  const QString text = range ? FromStd(range->text) : QString();
  opening_ = text;
  // Only report ranges set the length limit. A negative text_up_limit becomes 0, which Insert
  // treats as no limit. A non-report range leaves max_length_ as it was.
  if (const TFastRepRange* rep = AsRep(range)) max_length_ = std::max(0, rep->text_up_limit);
  // A text that already holds line breaks keeps them, whatever the editor.
  if (text.contains(QLatin1Char('\n')) && !multi_line_) SetMultiLine(true);
  setPlainText(text);
  // With all text selected, Insert sees empty before and after strings, so the next typed text
  // replaces the whole value.
  SelectAllText();
}

void TFastInplaceEditor::StoreToRange(TFastRange* range) {
  // Closing with the text the cell had writes nothing: visiting a cell adds
  // nothing to the undo log and leaves values exactly as they were.
  if (Text() == opening_) return;
  // range may be null; CommitCellText then creates one, but only for a non-empty text.
  CommitCellText(grid->Grid(), cell, range, ToCellText(Text()));
}

void TFastInplaceEditor::SelectAllText() {
  setFocus();
  selectAll();
}

void TFastInplaceEditor::TypeFirst(const QString& text) {
  // The first key replaces the whole text, as typing over a selected cell.
  selectAll();
  // Insert still applies the character checks and the length limit. A refused first key therefore
  // leaves the old text in place and selected.
  Insert(text);
}

// The base editor accepts every character. The number editors override this and may rewrite c in
// place: the float editor turns ',' into '.'.
bool TFastInplaceEditor::AcceptChar(QChar&, const QString&, const QString&) { return true; }

// The base editor gives an empty refusal text; subclasses supply their own messages.
QString TFastInplaceEditor::RefusalText(QChar, const QString&, const QString&) const { return {}; }

// Checks each character with AcceptChar against the text before and after the selection. before
// grows as it goes, so later characters see earlier ones: pasting "-5" into an empty int cell
// checks '-' with before empty, then checks '5'. One refused character rejects the whole insert,
// reports the refusal, and inserts nothing.
bool TFastInplaceEditor::Insert(QString text) {
  if (isReadOnly()) return false;
  // A single-line editor turns line breaks into spaces, so pasted lines join on one line. CR is
  // dropped in both modes.
  if (!multi_line_) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.remove(QLatin1Char('\r'));
  QTextCursor cursor = textCursor();
  const QString all = Text();
  QString before = all.left(cursor.selectionStart());
  const QString after = all.mid(cursor.selectionEnd());
  QString accepted;
  for (QChar c : text) {
    // typed keeps the character as entered, because AcceptChar may rewrite c and the refusal text
    // should speak of what was typed.
    const QChar typed = c;
    if (!AcceptChar(c, before, after)) {
      grid->Refuse(RefusalText(typed, before, after));
      return false;
    }
    before += c;
    accepted += c;
  }
  // The limit counts the text after the selection is replaced. For example, with a limit of 5 and
  // "abcd" all selected, pasting "abcdef" gives 0 + 6 + 0 = 6 > 5, so it is refused.
  if (max_length_ > 0 && before.size() + after.size() > max_length_) {
    grid->Refuse(QStringLiteral("В этой графе не больше %1 %2").arg(max_length_).arg(SignsWord(max_length_)));
    return false;
  }
  // insertText replaces the selection with the accepted text, and setTextCursor moves the visible
  // caret after it.
  cursor.insertText(accepted);
  setTextCursor(cursor);
  return true;
}

bool TFastInplaceEditor::event(QEvent* e) {
  // Tab and Backtab are sent to keyPressEvent before QPlainTextEdit::event can use them.
  if (SendTabToKeyHandler(e, this, [](QWidget* w, QKeyEvent* k) { static_cast<TFastInplaceEditor*>(w)->keyPressEvent(k); }))
    return true;
  return QPlainTextEdit::event(e);
}

void TFastInplaceEditor::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // Ctrl+Enter is checked before IsNavigationKey, which would otherwise hand Enter to the grid. It
  // adds a break only in a writable multi-line editor and is swallowed in every other case.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ctrl) {
    if (multi_line_ && !isReadOnly()) Insert(QStringLiteral("\n"));
    return;
  }
  if (IsNavigationKey(key)) {
    if (key == Qt::Key_Escape) {
      // Esc gives the cell its text at opening back; the close then writes
      // that text, which changes nothing.
      setPlainText(opening_);
    }
    grid->EditorKey(key, e->modifiers());
    return;
  }
  // Paste goes through insertFromMimeData, and so through Insert's checks. Cut, undo and redo go
  // straight to the base class.
  if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) ||
      e->matches(QKeySequence::Redo)) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  const QString text = e->text();
  // Printable text typed without Ctrl goes through Insert, so the filters and length limit apply.
  // Keys such as Backspace, Delete or Left fall through to the base class.
  if (!text.isEmpty() && text.at(0).isPrint() && !ctrl) {
    Insert(text);
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

// Drops and pastes of text both end in Insert; data with no text is ignored.
void TFastInplaceEditor::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) Insert(source->text());
}

// The same as the base editor, except that it wraps and takes line breaks from the start.
TFastTextEditor::TFastTextEditor(TFastGridWidget& widget, TGridCell c) : TFastInplaceEditor(widget, c) {
  SetMultiLine(true);
}

// ---- numbers

TFastIntEditor::TFastIntEditor(TFastGridWidget& widget, TGridCell c) : TFastInplaceEditor(widget, c) {}

void TFastIntEditor::LoadFromRange(const TFastRange* range) {
  TFastInplaceEditor::LoadFromRange(range);
  // Numbers are right-aligned whatever the style says. This runs after the base load, which set
  // the style's alignment.
  SetAlignment(Qt::AlignRight);
}

bool TFastIntEditor::AcceptChar(QChar& c, const QString& before, const QString& after) {
  // Only ASCII digits are accepted, because isDigit alone also accepts digits of other scripts. A
  // minus is accepted only as the first character, and only when the text after it has none.
  if (c.isDigit() && c.unicode() < 128) return true;
  return c == QLatin1Char('-') && before.isEmpty() && !after.contains(QLatin1Char('-'));
}

QString TFastIntEditor::RefusalText(QChar c, const QString&, const QString&) const {
  // Any refused '-' gets the minus message; every other refusal gets the integer-only message.
  if (c == QLatin1Char('-')) return QStringLiteral("Минус ставится только в начале числа");
  return QStringLiteral("В этой графе только целые числа");
}

// decimals_ caps the digits that AcceptChar allows after the point.
TFastFloatEditor::TFastFloatEditor(TFastGridWidget& widget, TGridCell c, int decimals)
    : TFastInplaceEditor(widget, c), decimals_(decimals) {}

void TFastFloatEditor::LoadFromRange(const TFastRange* range) {
  TFastInplaceEditor::LoadFromRange(range);
  SetAlignment(Qt::AlignRight);
}

bool TFastFloatEditor::AcceptChar(QChar& c, const QString& before, const QString& after) {
  // A comma is accepted as the point and rewritten to '.', so the text only ever holds '.'. A
  // point needs something before it, and only one point is allowed; a minus must come first, and
  // only one is allowed.
  const QString rest = before + after;
  if (c == QLatin1Char('-')) {
    if (!before.isEmpty() || rest.contains(QLatin1Char('-'))) return false;
  } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
    if (before.isEmpty() || rest.contains(QLatin1Char('.'))) return false;
    c = QLatin1Char('.');
  } else if (!(c.isDigit() && c.unicode() < 128)) {
    return false;
  }
  // Refused when the point would have more than the type's decimals after it.
  const QString text = before + c + after;
  // Checks the text as it would be after this character. For example, with decimals_ 2 and "1.25"
  // with the caret at the end, typing '3' gives "1.253", where 5 - 1 - 1 = 3 > 2, so it is
  // refused.
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  return point < 0 || text.size() - point - 1 <= decimals_;
}

QString TFastFloatEditor::RefusalText(QChar c, const QString& before, const QString&) const {
  // The message is chosen from c and before alone, in the same order as the checks in AcceptChar.
  if (c == QLatin1Char('-')) return QStringLiteral("Минус ставится только в начале числа");
  if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
    if (before.isEmpty()) return QStringLiteral("Перед десятичной точкой нужна цифра");
    return QStringLiteral("В числе уже есть десятичная точка");
  }
  if (!(c.isDigit() && c.unicode() < 128)) return QStringLiteral("В этой графе только числа");
  return QStringLiteral("В этой графе не больше %1 %2 после точки").arg(decimals_).arg(SignsWord(decimals_));
}

// ---- dictionary button

TFastBtnEditor::TFastBtnEditor(TFastGridWidget& widget, TGridCell c)
    : TFastTextEditor(widget, c), button_(new QToolButton(this)) {
  button_->setText(QStringLiteral("..."));
  // The button never takes focus, so a click leaves the keyboard in the text.
  button_->setFocusPolicy(Qt::NoFocus);
  connect(button_, &QToolButton::clicked, this, [this] { PressButton(); });
}

void TFastBtnEditor::PlaceEditor(const QRect& rect) {
  setGeometry(rect);
  // The button is one scroll-bar extent wide and at most that tall, pinned to the right edge; the
  // viewport margin keeps text from running under it. For example, a width of 120 with an extent
  // of 16 puts the button at x 104.
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int h = std::min(rect.height(), style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  button_->setGeometry(rect.width() - w, 0, w, h);
  setViewportMargins(0, 0, w, 0);
}

void TFastBtnEditor::LoadFromRange(const TFastRange* range) {
  TFastTextEditor::LoadFromRange(range);
  const TFastRepRange* rep = AsRep(range);
  // A '*' anywhere in dict_map makes the text read-only, so only the dictionary sets the value.
  // stored_ keeps the stored value, which PressButton passes to the dictionary.
  read_only_ = rep && rep->dict_map.find('*') != std::string::npos;
  if (read_only_) {
    stored_ = rep->Stored();
    setReadOnly(true);
  } else {
    // The read-only state is reset from the grid, so an editor reloaded after a '*' cell becomes
    // writable again.
    setReadOnly(grid->ReadOnly());
  }
}

void TFastBtnEditor::StoreToRange(TFastRange* range) {
  // Nothing is written for a dictionary-only cell or a read-only editor.
  if (read_only_ || isReadOnly()) return;
  TFastTextEditor::StoreToRange(range);
}

// Looks the range up again from the grid each click. It needs a report grid, a report range with a
// list name, a dictionary for that list, and a map with at least one Value target; otherwise the
// click does nothing. SelectValue starts from the current text, or from stored_ for a
// dictionary-only cell, and may change value.
void TFastBtnEditor::PressButton() {
  setFocus();
  TFastRepGrid* rep = grid->RepGrid();
  TFastRange* any = grid->Grid().RangeAt(cell.col, cell.row);
  auto* range = dynamic_cast<TFastRepRange*>(any);
  if (!rep || !range || range->list.empty()) return;
  IDictionary* dict = rep->GetDictionary(range->list);
  const TDictMap map = TDictMap::Parse(range->dict_map);
  bool hasKey = false;
  for (const auto& field : map.fields)
    for (const auto& t : field) hasKey = hasKey || t.kind == TMapTarget::Value;
  if (!dict || !hasKey) return;
  std::string value = read_only_ ? stored_ : ToCellText(Text());
  bool chosen = false;
  // An exception from the dictionary counts as no choice, so it never leaves the click handler.
  try {
    chosen = dict->SelectValue(range->list, map.keyField, value);
  } catch (const std::exception&) {
    chosen = false;
  }
  // On a read-only grid the dictionary can still be browsed, but its choice is dropped.
  if (!chosen || grid->ReadOnly()) return;
  {
    TUpdateGuard update(*rep);
    // Clearing and setting happen in one update and one undo group, so a single undo reverts the
    // whole choice.
    TUndoGroupGuard group(*rep);
    rep->ClearCell(*range);
    rep->SetValue(*range, value);
  }
  // The cell may have changed shape (a dictionary can fill other cells and
  // rows may have grown): show the new text where the cell is now.
  range = dynamic_cast<TFastRepRange*>(grid->Grid().RangeAt(cell.col, cell.row));
  if (!range) return;
  stored_ = range->Stored();
  // opening_ takes the new text, so closing the editor afterwards finds no change and writes
  // nothing more.
  opening_ = FromStd(range->text);
  setPlainText(opening_);
  PlaceEditor(grid->EditorRect(cell));
}

// ---- design modes

void TDesignAttributeEditor::LoadFromRange(const TFastRange* range) {
  // The base load sets font and alignment; the cell text is then replaced by the attribute text
  // the subclass builds, which is empty for an unbound cell.
  TFastInplaceEditor::LoadFromRange(range);
  const TFastRepRange* rep = AsRep(range);
  opening_ = IsBoundForDesign(rep) ? AttributeText(*rep) : QString();
  // Zeroing max_length_ keeps the cell's text limit from applying to attribute text.
  max_length_ = 0;
  setPlainText(opening_);
  selectAll();
}

void TDesignAttributeEditor::StoreToRange(TFastRange* range) {
  auto* rep = dynamic_cast<TFastRepRange*>(range);
  // An unbound cell, or unchanged text, writes nothing.
  if (!IsBoundForDesign(rep) || Text() == opening_) return;
  TFastGrid& g = grid->Grid();
  TUpdateGuard update(g);
  TFastRepRange copy = *rep;
  // The text is tried on a copy first, so text that fails to parse only reports a refusal and
  // leaves the cell untouched. Trimming makes " 3:7 " and "3:7" write the same.
  if (!ApplyText(copy, Text().trimmed().toStdString())) {
    grid->Refuse();
    return;
  }
  // The snapshot is recorded only for text that parses, before the real cell changes.
  g.RecordSnapshot("RC", rep->rect);
  ApplyText(*rep, Text().trimmed().toStdString());
}

QString TRefEditor::AttributeText(const TFastRepRange& cell) const {
  const TFastRepRow& row = grid->RepGrid()->RepRow(cell.rect.top);
  if (row.type == rtCloneParams) return QString::number(cell.line_id);
  if (row.type == rtListLine) return QString::number(cell.col_id);
  return QStringLiteral("%1:%2").arg(cell.line_id).arg(cell.col_id);
}

bool TRefEditor::ApplyText(TFastRepRange& cell, const std::string& text) {
  int line = cell.line_id, col = cell.col_id;
  if (const size_t colon = text.find(':'); colon != std::string::npos) {
    if (!ParseInt(std::string_view(text).substr(0, colon), line) ||
        !ParseInt(std::string_view(text).substr(colon + 1), col))
      return false;
  } else {
    const bool params = grid->RepGrid()->RepRow(cell.rect.top).type == rtCloneParams;
    if (!ParseInt(text, params ? line : col)) return false;
  }
  cell.line_id = line;
  cell.col_id = col;
  return true;
}

QString TMarkerEditor::AttributeText(const TFastRepRange& cell) const {
  // The two markers are joined by a colon; when line_marker is empty, only marker is shown.
  return QString::fromStdString(cell.line_marker.empty() ? cell.marker : cell.line_marker + ":" + cell.marker);
}

bool TMarkerEditor::ApplyText(TFastRepRange& cell, const std::string& text) {
  // Splits at the first colon: "a:b" sets line_marker to "a" and marker to "b", and "b" alone
  // clears line_marker. Later colons stay in marker, so "a:b:c" gives marker "b:c". Any text is
  // accepted.
  const size_t colon = text.find(':');
  cell.line_marker = colon == std::string::npos ? std::string() : text.substr(0, colon);
  cell.marker = colon == std::string::npos ? text : text.substr(colon + 1);
  return true;
}

QString TSvodEditor::AttributeText(const TFastRepRange& cell) const {
  return QString::fromStdString(cell.svod_marker);
}

bool TSvodEditor::ApplyText(TFastRepRange& cell, const std::string& text) {
  // The raw trimmed text is stored with no checks, and any text is accepted.
  cell.svod_marker = text;
  return true;
}

// ---------------------------------------------------------------- date

TFastDateEditor::TFastDateEditor(TFastGridWidget& widget, TGridCell c) {
  grid = &widget;
  cell = c;
  setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  setCalendarPopup(true);
  setFrame(false);
  setReadOnly(widget.ReadOnly());
  // changed_ marks user edits. LoadFromRange and Esc block signals while they set the date, so
  // only user edits set changed_.
  connect(this, &QDateEdit::dateChanged, this, [this] { changed_ = true; });
}

void TFastDateEditor::LoadFromRange(const TFastRange* range) {
  const TFastGrid& g = grid->Grid();
  setFont(EditorFont(g, range ? range->Style() : g.DefaultStyle(), grid->ZoomFactor()));
  // A report range is read through Stored() and a plain range through text. The d.M.yyyy pattern
  // accepts one- and two-digit day and month.
  const std::string value = range ? (AsRep(range) ? AsRep(range)->Stored() : range->text) : std::string();
  QDate date = QDate::fromString(QString::fromStdString(value).trimmed(), QStringLiteral("d.M.yyyy"));
  had_value_ = date.isValid();
  // An empty or unreadable value shows the current date, and had_value_ stays false to record that
  // the cell held no date.
  if (!date.isValid()) date = QDate::currentDate();
  opening_ = date;
  // Signals are blocked so that loading does not count as a change, and changed_ is reset
  // afterwards.
  const QSignalBlocker block(this);
  setDate(date);
  changed_ = false;
}

void TFastDateEditor::StoreToRange(TFastRange* range) {
  // An empty or unreadable value shows today's date; it is written only when
  // the user picks a date, so opening and leaving such a cell keeps it.
  if (!changed_ && !had_value_) return;
  // A cell that had a date writes only when the shown date differs from it. The value is written
  // zero-padded as dd.MM.yyyy.
  if (had_value_ && date() == opening_) return;
  CommitCellText(grid->Grid(), cell, range, date().toString(QStringLiteral("dd.MM.yyyy")).toStdString());
}

void TFastDateEditor::DropDown() {
  // The calendar opens on Alt+Down, as in any date field.
  QKeyEvent open(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  QDateEdit::keyPressEvent(&open);
}

void TFastDateEditor::TypeFirst(const QString& text) {
  // Sends the text through QDateEdit's own key handling. This bypasses the override, so the Enter,
  // Esc and Tab routing does not apply; the key code 0 means only the text counts.
  QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QDateEdit::keyPressEvent(&key);
}

bool TFastDateEditor::event(QEvent* e) {
  if (SendTabToKeyHandler(e, this, [](QWidget* w, QKeyEvent* k) { static_cast<TFastDateEditor*>(w)->keyPressEvent(k); }))
    return true;
  return QDateEdit::event(e);
}

void TFastDateEditor::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // Arrows and page keys stay with the date field, unlike in the text editor; only Enter, Esc and
  // the Tab keys leave it.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
      key == Qt::Key_Backtab) {
    // Esc restores the opening date with signals blocked and clears changed_, so the following
    // StoreToRange writes nothing.
    if (key == Qt::Key_Escape) {
      const QSignalBlocker block(this);
      setDate(opening_);
      changed_ = false;
    }
    grid->EditorKey(key, e->modifiers());
    return;
  }
  QDateEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- list

TFastListEditor::TFastListEditor(TFastGridWidget& widget, TGridCell c) {
  grid = &widget;
  cell = c;
  setFrame(false);
  setEditable(false);
  // Qt emits activated only for a user choice, not when code calls setCurrentIndex. chosen_
  // therefore records a real pick.
  connect(this, &QComboBox::activated, this, [this] { chosen_ = true; });
}

void TFastListEditor::LoadFromRange(const TFastRange* range) {
  const TFastGrid& g = grid->Grid();
  setFont(EditorFont(g, range ? range->Style() : g.DefaultStyle(), grid->ZoomFactor()));
  const TFastRepRange* rep = AsRep(range);
  TFastRepGrid* repGrid = grid->RepGrid();
  // Items are rebuilt on each load. keys_ holds the key-field values, and the combo shows the
  // display field at the same index, falling back to the key when the display list is shorter. A
  // yes/no cell uses kYesNoList with the map "@;*" in place of the cell's own list and map.
  keys_.clear();
  clear();
  opening_ = rep ? rep->Stored() : std::string();
  if (!rep || !repGrid) return;
  const bool yesNo = rep->CellType() == ctYesNo;
  const std::string list = yesNo ? std::string(kYesNoList) : rep->list;
  const TDictMap map = TDictMap::Parse(yesNo ? "@;*" : rep->dict_map);
  IDictionary* dict = list.empty() ? nullptr : repGrid->GetDictionary(list);
  if (!dict) return;  // no dictionary: no items, no selection
  // The shown field is the last field with a Display target, counted from 1. With no Display
  // target, the key field itself is shown.
  int shownField = map.keyField;
  for (size_t i = 0; i < map.fields.size(); ++i)
    for (const auto& t : map.fields[i])
      if (t.kind == TMapTarget::Display) shownField = static_cast<int>(i) + 1;
  std::vector<std::string> shown;
  try {
    dict->ListItems(list, map.keyField, keys_);
    dict->ListItems(list, shownField, shown);
  } catch (const std::exception&) {
    // If the dictionary throws, the list ends up empty rather than half filled.
    keys_.clear();
    shown.clear();
  }
  for (size_t i = 0; i < keys_.size(); ++i)
    addItem(QString::fromStdString(i < shown.size() ? shown[i] : keys_[i]));
  SelectValue(opening_);
}

void TFastListEditor::SelectValue(const std::string& value) {
  const QSignalBlocker block(this);
  const auto it = std::find(keys_.begin(), keys_.end(), value);
  // With no matching key, the first item is selected; with no items, the index is -1.
  setCurrentIndex(it != keys_.end() ? static_cast<int>(it - keys_.begin()) : (keys_.empty() ? -1 : 0));
}

void TFastListEditor::StoreToRange(TFastRange* range) {
  // Only a choice of the user writes: leaving an empty cell whose list shows
  // its first item keeps the cell empty.
  if (!chosen_) return;
  const int i = currentIndex();
  // An index outside keys_ gives an empty key.
  const std::string key = i >= 0 && i < static_cast<int>(keys_.size()) ? keys_[i] : std::string();
  if (key == opening_) return;
  CommitCellText(grid->Grid(), cell, range, key);
}

void TFastListEditor::DropDown() {
  // The popup opens only when the list has items.
  if (count() > 0) showPopup();
}

void TFastListEditor::TypeFirst(const QString& text) {
  // A typed space opens the list instead of searching for a match.
  if (text == QStringLiteral(" ")) return DropDown();
  // A typed letter picks the first item that starts with it.
  for (int i = 0; i < count(); ++i) {
    // The match is case-insensitive on the shown text, not the key. With no match, the selection
    // and chosen_ stay as they were.
    if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
      setCurrentIndex(i);
      chosen_ = true;
      return;
    }
  }
}

bool TFastListEditor::event(QEvent* e) {
  if (SendTabToKeyHandler(e, this, [](QWidget* w, QKeyEvent* k) { static_cast<TFastListEditor*>(w)->keyPressEvent(k); }))
    return true;
  return QComboBox::event(e);
}

void TFastListEditor::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Space) return DropDown();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
      key == Qt::Key_Backtab) {
    // The drop-down is up (an open list takes these keys itself).
    if (key == Qt::Key_Escape) {
      // Esc reselects the item for the opening key and clears chosen_, so the close that follows
      // writes nothing.
      SelectValue(opening_);
      chosen_ = false;
    }
    grid->EditorKey(key, e->modifiers());
    return;
  }
  QComboBox::keyPressEvent(e);
}

// ---------------------------------------------------------------- choice

std::unique_ptr<IInplaceEditor> CreateInplaceEditor(TFastGridWidget& widget, TGridCell cell) {
  // A grid without report data always gets the single-line text editor. wmDesign gets the same
  // editor, while wmReferences, wmPeriods and wmSvods get their attribute editors. In wmWork, the
  // range at the top-left of CellRect decides: a missing range, or one CanEditCell refuses,
  // returns nullptr.
  TFastRepGrid* rep = widget.RepGrid();
  if (!rep) return std::make_unique<TFastInplaceEditor>(widget, cell);
  switch (rep->WorkMode()) {
    case wmDesign: return std::make_unique<TFastInplaceEditor>(widget, cell);
    case wmReferences: return std::make_unique<TRefEditor>(widget, cell);
    case wmPeriods: return std::make_unique<TMarkerEditor>(widget, cell);
    case wmSvods: return std::make_unique<TSvodEditor>(widget, cell);
    case wmWork: break;
  }
  const TGridRect r = rep->CellRect(cell.col, cell.row);
  const TFastRepRange* range = RepRangeAt(*rep, r.left, r.top);
  if (!range || !rep->CanEditCell(*range)) return nullptr;
  switch (range->CellType()) {
    case ctString:
      // A string cell wraps and takes line breaks only when its style has wordwrap.
      if (!range->Style().wordwrap) return std::make_unique<TFastInplaceEditor>(widget, cell);
      return std::make_unique<TFastTextEditor>(widget, cell);
    case ctInteger: return std::make_unique<TFastIntEditor>(widget, cell);
    case ctFloat1: return std::make_unique<TFastFloat1Editor>(widget, cell);
    case ctFloat2: return std::make_unique<TFastFloat2Editor>(widget, cell);
    case ctFloat3: return std::make_unique<TFastFloat3Editor>(widget, cell);
    case ctFloat4: return std::make_unique<TFastFloat4Editor>(widget, cell);
    case ctFloat6: return std::make_unique<TFastFloat6Editor>(widget, cell);
    case ctDate: return std::make_unique<TFastDateEditor>(widget, cell);
    // Yes/no cells share the list editor, which supplies its own yes/no list.
    case ctYesNo:
    case ctList: return std::make_unique<TFastListEditor>(widget, cell);
    case ctEdit: return std::make_unique<TFastBtnEditor>(widget, cell);
    // Any other cell type falls back to the wrapping text editor.
    default: return std::make_unique<TFastTextEditor>(widget, cell);
  }
}

}  // namespace vexa
