#pragma once
// The in-place editors of grid cells: borderless controls laid over a cell.
// The grid widget asks CreateInplaceEditor for the editor of a cell (chosen
// by the grid, its work mode and the cell type), loads it from the cell's
// range, gives it the focus, and on closing lets it store its text into the
// range. Text editors filter keys by the cell type and beep on refused ones;
// navigation keys go back to the grid, which closes (commits) the editor and
// moves.
//
// Every write goes through the model: a report cell's value through
// TFastRepGrid::SetValue (so validation, dictionaries and undo apply), a
// plain cell's text through TFastGrid::SetText. A close that leaves the text
// as it was writes nothing, so visiting cells adds nothing to the undo log.
//
// Ownership: the widget owns the open editor; the Qt parent is the widget's
// viewport. Threads: the user-interface thread.

#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/model/fastgrids.h"

class QToolButton;

namespace vexa {

class TFastGridWidget;
class TFastRepGrid;
class TFastRepRange;

class IInplaceEditor {
 public:
  virtual ~IInplaceEditor() = default;
  virtual QWidget* Widget() = 0;
  // Lays the editor over the cell rectangle (viewport pixels).
  virtual void PlaceEditor(const QRect& rect) { Widget()->setGeometry(rect); }
  // Loads from the cell's range, or (null) the default style and no text.
  virtual void LoadFromRange(const TFastRange* range) = 0;
  // Writes the editor's result into the range (null: the cell has none yet).
  virtual void StoreToRange(TFastRange* range) = 0;
  // Opens the editor's list or picker, where it has one.
  virtual void DropDown() {}
  // Passes the key that opened the editor (a typed character).
  virtual void TypeFirst(const QString& text) = 0;

  TFastGridWidget* grid = nullptr;
  TGridCell cell;
};

// The editor for a cell, or null when the cell takes none (for example a
// static cell of a report grid in work mode).
std::unique_ptr<IInplaceEditor> CreateInplaceEditor(TFastGridWidget& widget, TGridCell cell);

// Writes a text into the cell as the user's edit: a report range by
// SetValue, a plain range by SetText; a cell without a range gets one when
// the text is not empty (one undo step).
void CommitCellText(TFastGrid& grid, TGridCell cell, TFastRange* range, const std::string& text);

// ---- text editors

class TFastInplaceEditor : public QPlainTextEdit, public IInplaceEditor {
  Q_OBJECT

 public:
  explicit TFastInplaceEditor(TFastGridWidget& widget, TGridCell cell);
  QWidget* Widget() override { return this; }
  void LoadFromRange(const TFastRange* range) override;
  void StoreToRange(TFastRange* range) override;
  void TypeFirst(const QString& text) override;
  void SelectAllText();

  // The text at opening: what Esc gives back.
  const QString& OpeningText() const { return opening_; }
  int MaxLength() const { return max_length_; }
  QString Text() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  // Whether `c` may be typed with the caret where it is; may change the
  // character (the decimal editors turn "," into "."). `before` and `after`
  // are the texts around the selection that the character replaces.
  virtual bool AcceptChar(QChar& c, const QString& before, const QString& after);
  // Why AcceptChar refused `c` there, in the words of the window's status
  // bar; empty: nothing to say beyond the beep.
  virtual QString RefusalText(QChar c, const QString& before, const QString& after) const;
  void SetAlignment(Qt::Alignment alignment);
  void SetMultiLine(bool on);
  bool Insert(QString text);  // through the filter; false (and a beep) when refused

  QString opening_;
  bool multi_line_ = false;
  int max_length_ = 0;
};

class TFastTextEditor : public TFastInplaceEditor {
  Q_OBJECT
 public:
  TFastTextEditor(TFastGridWidget& widget, TGridCell cell);
};

class TFastIntEditor : public TFastInplaceEditor {
  Q_OBJECT
 public:
  TFastIntEditor(TFastGridWidget& widget, TGridCell cell);
  void LoadFromRange(const TFastRange* range) override;

 protected:
  bool AcceptChar(QChar& c, const QString& before, const QString& after) override;
  QString RefusalText(QChar c, const QString& before, const QString& after) const override;
};

// Decimal numbers with at most Decimals() digits after the point.
class TFastFloatEditor : public TFastInplaceEditor {
  Q_OBJECT
 public:
  TFastFloatEditor(TFastGridWidget& widget, TGridCell cell, int decimals);
  void LoadFromRange(const TFastRange* range) override;
  int Decimals() const { return decimals_; }

 protected:
  bool AcceptChar(QChar& c, const QString& before, const QString& after) override;
  QString RefusalText(QChar c, const QString& before, const QString& after) const override;

 private:
  int decimals_;
};

#define VEXA_FLOAT_EDITOR(Name, N)                                                            \
  class Name : public TFastFloatEditor {                                                      \
   public:                                                                                    \
    Name(TFastGridWidget& widget, TGridCell cell) : TFastFloatEditor(widget, cell, N) {}      \
  };
VEXA_FLOAT_EDITOR(TFastFloat1Editor, 1)
VEXA_FLOAT_EDITOR(TFastFloat2Editor, 2)
VEXA_FLOAT_EDITOR(TFastFloat3Editor, 3)
VEXA_FLOAT_EDITOR(TFastFloat4Editor, 4)
VEXA_FLOAT_EDITOR(TFastFloat6Editor, 6)
#undef VEXA_FLOAT_EDITOR

// A dictionary cell ("edit", type 9): the text editor with a "..." button
// that lets the dictionary choose a value. Read-only when the cell's map
// shows another field than it stores ("*"); then it stores nothing.
class TFastBtnEditor : public TFastTextEditor {
  Q_OBJECT
 public:
  TFastBtnEditor(TFastGridWidget& widget, TGridCell cell);
  void PlaceEditor(const QRect& rect) override;
  void LoadFromRange(const TFastRange* range) override;
  void StoreToRange(TFastRange* range) override;
  void DropDown() override { PressButton(); }
  // What the "..." button does: the dictionary's SelectValue with the key
  // field and the current value, then the chosen value into the cell.
  void PressButton();
  QToolButton* Button() const { return button_; }
  bool IsReadOnlyEditor() const { return read_only_; }

 private:
  QToolButton* button_;
  bool read_only_ = false;
  std::string stored_;  // the stored value, kept apart while read-only
};

// Design modes of a report grid: references, period markers, consolidation
// markers. Each edits attributes of a bound cell as text; unbound cells show
// nothing and store nothing. A change is one undo step.
class TDesignAttributeEditor : public TFastInplaceEditor {
  Q_OBJECT
 public:
  using TFastInplaceEditor::TFastInplaceEditor;
  void LoadFromRange(const TFastRange* range) final;
  void StoreToRange(TFastRange* range) final;

 protected:
  virtual QString AttributeText(const TFastRepRange& cell) const = 0;
  // Sets the attributes from the text; false (nothing changed) when the
  // text cannot be read.
  virtual bool ApplyText(TFastRepRange& cell, const std::string& text) = 0;
};

#define VEXA_DESIGN_EDITOR(Name)                                                   \
  class Name : public TDesignAttributeEditor {                                     \
   public:                                                                         \
    using TDesignAttributeEditor::TDesignAttributeEditor;                          \
                                                                                   \
   protected:                                                                      \
    QString AttributeText(const TFastRepRange& cell) const override;              \
    bool ApplyText(TFastRepRange& cell, const std::string& text) override;         \
  };
// References: "line:column", the column alone in list rows, the line alone
// in clone parameter rows.
VEXA_DESIGN_EDITOR(TRefEditor)
// Period markers: "line marker:marker", or the marker alone.
VEXA_DESIGN_EDITOR(TMarkerEditor)
// The consolidation marker.
VEXA_DESIGN_EDITOR(TSvodEditor)
#undef VEXA_DESIGN_EDITOR

// ---- pickers

class TFastDateEditor : public QDateEdit, public IInplaceEditor {
  Q_OBJECT
 public:
  TFastDateEditor(TFastGridWidget& widget, TGridCell cell);
  QWidget* Widget() override { return this; }
  void LoadFromRange(const TFastRange* range) override;
  void StoreToRange(TFastRange* range) override;
  void DropDown() override;
  void TypeFirst(const QString& text) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QDate opening_;
  bool had_value_ = false;
  bool changed_ = false;
};

// Yes/no and list cells: the items of the cell's dictionary in a drop-down.
class TFastListEditor : public QComboBox, public IInplaceEditor {
  Q_OBJECT
 public:
  TFastListEditor(TFastGridWidget& widget, TGridCell cell);
  QWidget* Widget() override { return this; }
  void LoadFromRange(const TFastRange* range) override;
  void StoreToRange(TFastRange* range) override;
  void DropDown() override;
  void TypeFirst(const QString& text) override;
  const std::vector<std::string>& Keys() const { return keys_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void SelectValue(const std::string& value);
  std::vector<std::string> keys_;
  std::string opening_;
  bool chosen_ = false;  // the user picked an item
};

}  // namespace vexa
