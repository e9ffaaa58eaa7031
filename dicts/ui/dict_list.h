#pragma once
// The owner-drawn list of the list dialog: each item shows its key centred in
// the left fifth and its text word-wrapped in the right four fifths, on its
// own height; typing searches the items.

#include <QElapsedTimer>
#include <QListWidget>
#include <QStyledItemDelegate>

namespace vexa {

// Item roles: the whole line is kept, key and text are cut from it.
inline constexpr int kDictKeyRole = Qt::UserRole + 1;
inline constexpr int kDictTextRole = Qt::UserRole + 2;

class TDictList : public QListWidget {
  Q_OBJECT
 public:
  explicit TDictList(QWidget* parent = nullptr);

  // Adds one item line ("key=text...").
  void AddLine(const std::string& line);
  // Finds the next item (from the one after the current, wrapping) matching
  // `text`: key or text beginning with it, else text containing it; case is
  // ignored. Returns the row, -1 when none matches.
  int FindText(const QString& text) const;

  void keyboardSearch(const QString& search) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString search_;
  QElapsedTimer searchTimer_;
};

class TDictItemDelegate : public QStyledItemDelegate {
 public:
  explicit TDictItemDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int TextWidth() const;
  QListWidget* list_;
};

}  // namespace vexa
