/*
 * Implements the list and its delegate. `AddLine` stores each line's key and text under two item
 * roles, and the delegate both sizes and paints items from those roles. Height depends on the
 * wrapped text at four fifths of the viewport width, so a width change makes `resizeEvent` lay the
 * items out again. `keyboardSearch` gathers typed characters into a buffer within the keyboard
 * input interval. `FindText` then scans from the current row, wrapping, first for a prefix match
 * and then for text that contains the buffer.
 */
#include "dicts/ui/dict_list.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>

#include "dicts/dict_sections.h"

namespace vexa {
namespace {

// Passes the length explicitly, since a `string_view` need not end in a null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

TDictList::TDictList(QWidget* parent) : QListWidget(parent) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(13);
  setFont(f);
  setItemDelegate(new TDictItemDelegate(this));
  // Rows differ in height, so each row's own `sizeHint` must be used.
  setUniformItemSizes(false);
  setWordWrap(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Single selection makes moving the current row also select it, which the dialog's selection
  // handler relies on.
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TDictList::AddLine(const std::string& line) {
  auto* item = new QListWidgetItem(this);
  item->setData(kDictKeyRole, Q(DictItemKey(line)));
  item->setData(kDictTextRole, Q(DictItemText(line)));
  // The display text is what accessibility and the view's own search see.
  item->setText(Q(DictItemKey(line)) + QLatin1Char(' ') + Q(DictItemText(line)));
}

int TDictList::FindText(const QString& text) const {
  const int n = count();
  if (n == 0 || text.isEmpty()) return -1;
  // The scan starts at the current row itself. For 3 rows with row 2 current, the order is 2, 0,
  // 1.
  const int start = currentRow() < 0 ? 0 : currentRow();
  // The current item stays while it still matches the longer text typed.
  auto scan = [&](auto&& match) -> int {
    for (int i = 0; i < n; ++i) {
      const int row = (start + i) % n;
      const QListWidgetItem* it = item(row);
      if (match(it->data(kDictKeyRole).toString(), it->data(kDictTextRole).toString())) return row;
    }
    return -1;
  };
  const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
  int row = scan([&](const QString& k, const QString& t) { return k.startsWith(text, cs) || t.startsWith(text, cs); });
  // Runs only when no key or text begins with the buffer, and checks only the text, never the key.
  if (row < 0) row = scan([&](const QString&, const QString& t) { return t.contains(text, cs); });
  return row;
}

void TDictList::keyboardSearch(const QString& search) {
  if (search.isEmpty()) return;
  // The buffer starts empty on the first key, or when the last key came longer ago than the
  // interval.
  if (!searchTimer_.isValid() || searchTimer_.elapsed() > QApplication::keyboardInputInterval()) search_.clear();
  searchTimer_.start();
  search_ += search;
  int row = FindText(search_);
  // If "мосх" matches nothing, the search starts again from just "х".
  if (row < 0 && search_.size() > 1) {
    // A new first letter after a miss starts a new search.
    search_ = search;
    row = FindText(search_);
  }
  if (row >= 0) {
    setCurrentRow(row);
    scrollToItem(item(row));
  }
}

void TDictList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // Item heights follow the width: measure them all again.
  if (event->size().width() != event->oldSize().width()) doItemsLayout();
}

// Gives the text column four fifths of the viewport, at least 10 px. A 400 px viewport gives 320
// for the text and 80 for the key.
int TDictItemDelegate::TextWidth() const { return std::max(10, list_->viewport()->width() * 4 / 5); }

QSize TDictItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const QFontMetrics fm(list_->font());
  // " w" is added so a text that only just fits when drawn is measured as wrapping. The 100000 px
  // height leaves the wrapped height unbounded, and 5 px is added as padding.
  const QString text = index.data(kDictTextRole).toString() + QStringLiteral(" w");
  const QRect r = fm.boundingRect(QRect(0, 0, TextWidth(), 100000), kTextFlags, text);
  return QSize(list_->viewport()->width(), r.height() + 5);
}

void TDictItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const QRect r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  QColor back = list_->palette().color(QPalette::Base);
  QColor fore = list_->palette().color(QPalette::Text);
  if (selected) {
    back = list_->palette().color(QPalette::Highlight);
    fore = list_->palette().color(QPalette::HighlightedText);
  } else if (index.row() % 2 == 1) {
    back = QColor(0xF0, 0xF0, 0xF0);
  }
  painter->fillRect(r, back);
  painter->setPen(QColor(0xC0, 0xC0, 0xC0));
  painter->drawLine(r.topLeft(), r.topRight());
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->setFont(list_->font());
  painter->setPen(fore);
  // The key gets whatever width the text column leaves on the left.
  const int keyWidth = r.width() - TextWidth();
  painter->drawText(QRect(r.left(), r.top(), keyWidth, r.height()), Qt::AlignCenter,
                    index.data(kDictKeyRole).toString());
  painter->drawText(QRect(r.left() + keyWidth, r.top(), r.width() - keyWidth, r.height()), kTextFlags,
                    index.data(kDictTextRole).toString());
  painter->restore();
}

}  // namespace vexa
