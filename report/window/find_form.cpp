/*
 * Holds a single non-modal search dialog that runs searches over the grid of whichever report
 * window last opened it. ShowFor sets that window, and each Find click goes through FindNext.
 * FindNext moves the text to the top of a 20-entry history, gathers the check boxes and direction
 * into options, and calls the window's FindText. FindText walks the grid cell by cell from the
 * current cell. The options and history are loaded from the user's settings when the dialog is
 * built and written back each time it hides.
 */
#include "report/window/find_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <charconv>

#include "base/settings.h"
#include "editor/ui/grid_widget.h"
#include "report/window/report_form.h"

namespace vexa {

namespace {

constexpr std::string_view kSearchKey = "Software\\Tarmilon\\VexaBrowser\\SearchForm";
// Both the number of history entries kept in the box and the number of numbered keys read back.
constexpr int kHistoryLength = 20;
// The program deletes its remaining top-level windows at exit, this one
// among them: the pointer must notice.
QPointer<TFindForm> g_instance;

}  // namespace

// The dialog is created on first use with no parent. If it has been deleted, the guarded pointer
// reads null and a new one is made.
TFindForm& TFindForm::Instance() {
  if (!g_instance) g_instance = new TFindForm();
  return *g_instance;
}

// After deletion the guarded pointer is null, so a second call deletes nothing.
void TFindForm::Destroy() { delete g_instance.data(); }

// Builds the dialog early, which loads its settings, without showing it.
void CreateSearchWindow() { TFindForm::Instance().hide(); }

TFindForm::TFindForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Поиск"));
  setModal(false);
  text_ = new QComboBox(this);
  text_->setEditable(true);
  // With NoInsert, typed text does not enter the history on Enter; only FindNext adds it.
  text_->setInsertPolicy(QComboBox::NoInsert);
  text_->setMinimumWidth(260);
  whole_ = new QCheckBox(QStringLiteral("Искать строку целиком"), this);
  column_ = new QCheckBox(QStringLiteral("Только в выбранной колонке"), this);
  case_ = new QCheckBox(QStringLiteral("Учитывать регистр"), this);
  values_ = new QCheckBox(QStringLiteral("Только в показателях"), this);
  // These defaults (values only, searching down) hold until ReadSettings finds stored values.
  values_->setChecked(true);
  auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
  up_ = new QRadioButton(QStringLiteral("Искать выше"), direction);
  down_ = new QRadioButton(QStringLiteral("Искать ниже"), direction);
  down_->setChecked(true);
  auto* dirLayout = new QVBoxLayout(direction);
  dirLayout->addWidget(up_);
  dirLayout->addWidget(down_);
  find_ = new QPushButton(QStringLiteral("Найти"), this);
  find_->setDefault(true);
  auto* closeButton = new QPushButton(QStringLiteral("Закрыть"), this);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Искать строку:"), this), 0, 0);
  layout->addWidget(text_, 0, 1, 1, 2);
  auto* checks = new QVBoxLayout();
  for (QCheckBox* box : {whole_, column_, case_, values_}) checks->addWidget(box);
  layout->addLayout(checks, 1, 0, 1, 2);
  layout->addWidget(direction, 1, 2);
  auto* buttons = new QHBoxLayout();
  result_ = new QLabel(this);
  // Room for the answer from the start: the buttons do not move when it shows.
  result_->setMinimumWidth(result_->fontMetrics().horizontalAdvance(QStringLiteral("Не найдено")) + 8);
  buttons->addWidget(result_);
  buttons->addStretch();
  buttons->addWidget(find_);
  buttons->addWidget(closeButton);
  layout->addLayout(buttons, 2, 0, 1, 3);

  connect(find_, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(closeButton, &QPushButton::clicked, this, &QDialog::hide);
  // A new text starts a new search.
  connect(text_, &QComboBox::editTextChanged, this, [this] {
    find_->setText(QStringLiteral("Найти"));
    result_->clear();
  });
  // Must come after every widget exists, since it sets their states and fills the history.
  ReadSettings();
}

void TFindForm::ShowFor(TReportForm* form) {
  target_ = form;
  find_->setText(QStringLiteral("Найти"));
  result_->clear();
  show();
  raise();
  activateWindow();
  text_->setFocus();
}

bool TFindForm::FindNext() {
  const QString text = text_->currentText();
  if (text.isEmpty()) return false;
  // The text moves to the top of the history.
  const int at = text_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) text_->removeItem(at);
  text_->insertItem(0, text);
  while (text_->count() > kHistoryLength) text_->removeItem(text_->count() - 1);
  text_->setCurrentIndex(0);
  // The history is updated even when no window is set; the search itself is then skipped and
  // reports nothing found.
  if (!target_) return false;
  TReportForm::TFindOptions o;
  o.whole = whole_->isChecked();
  o.onlySelectedColumns = column_->isChecked();
  o.caseSensitive = case_->isChecked();
  o.onlyValues = values_->isChecked();
  o.up = up_->isChecked();
  const bool found = target_->FindText(text.toStdString(), o);
  if (found) {
    find_->setText(QStringLiteral("Найти еще"));
    result_->clear();
  } else {
    // Nothing (more) to find: said in the dialog and the window, with a beep.
    result_->setText(QStringLiteral("Не найдено"));
    target_->SetStatus("Не найдено");
    QApplication::beep();
  }
  return found;
}

QString TFindForm::ResultText() const { return result_->text(); }

// Hiding happens for both the Close button and the window's own close, so every way out saves the
// options and history.
void TFindForm::hideEvent(QHideEvent* event) {
  WriteSettings();
  QDialog::hideEvent(event);
}

void TFindForm::ReadSettings() {
  TSettingsStore& store = TSettingsStore::Default();
  auto flag = [&](std::string_view name, QCheckBox* box) {
    // A missing key leaves the default. A stored value other than "1" or "True" unchecks the box.
    if (auto v = store.Read(SettingsScope::User, kSearchKey, name)) box->setChecked(*v == "1" || *v == "True");
  };
  flag("cbWhole.checked", whole_);
  flag("cbCol.Checked", column_);
  flag("cbCase.Checked", case_);
  flag("cbValues.Checked", values_);
  // "0" selects searching up; any other stored value selects down.
  if (auto v = store.Read(SettingsScope::User, kSearchKey, "gDir.ItemIndex")) (*v == "0" ? up_ : down_)->setChecked(true);
  text_->clear();
  // Reading stops at the first missing key. An empty stored entry is skipped but does not end the
  // list.
  for (int i = 0; i < kHistoryLength; ++i) {
    auto v = store.Read(SettingsScope::User, kSearchKey, "history" + std::to_string(i));
    if (!v) break;
    if (!v->empty()) text_->addItem(QString::fromStdString(*v));
  }
  // Index -1 leaves the edit field empty instead of showing the first history entry.
  text_->setCurrentIndex(-1);
}

void TFindForm::WriteSettings() {
  TSettingsStore& store = TSettingsStore::Default();
  auto flag = [&](std::string_view name, const QCheckBox* box) {
    store.Write(SettingsScope::User, kSearchKey, name, box->isChecked() ? "1" : "0");
  };
  flag("cbWhole.checked", whole_);
  flag("cbCol.Checked", column_);
  flag("cbCase.Checked", case_);
  flag("cbValues.Checked", values_);
  store.Write(SettingsScope::User, kSearchKey, "gDir.ItemIndex", up_->isChecked() ? "0" : "1");
  // Keys are written in box order, so "history0" holds the most recent text.
  for (int i = 0; i < text_->count(); ++i) {
    store.Write(SettingsScope::User, kSearchKey, "history" + std::to_string(i), text_->itemText(i).toStdString());
  }
}

// ---- the search itself, over the window's grid

bool TReportForm::FindText(const std::string& text, const TFindOptions& o) {
  // An empty text or a window with no template loaded finds nothing, and the grid is left
  // untouched.
  if (text.empty() || !session_.TemplateLoaded()) return false;
  // Committing an open cell edit first lets the search see the text just typed.
  widget_->EndEdit();
  const TFastRepGrid& grid = Grid();
  const TGridRect sel = grid.Selection();
  const TGridCell start = grid.CurrentCell();
  const Qt::CaseSensitivity cs = o.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const QString needle = QString::fromStdString(text);
  const int cols = grid.MaxCol(), rows = grid.MaxRow();
  int col = start.col, row = start.row;
  // Cells are visited in reading order (backwards going up), starting after
  // the current cell: a find again never lands on a match it has left.
  while (true) {
    if (o.up) {
      // Going up from the first column moves to the last column of the row above. With 5 columns,
      // leaving (1,3) gives (5,2). Passing row 1 ends the search with no wrap to the bottom.
      if (--col < 1) {
        col = cols;
        --row;
      }
      if (row < 1) return false;
    } else {
      // Going down past the last column moves to column 1 of the next row, and passing the last
      // row ends the search.
      if (++col > cols) {
        col = 1;
        ++row;
      }
      if (row > rows) return false;
    }
    // Every cell in the selection is skipped, so a match that is selected is not found again.
    if (col >= sel.left && col <= sel.right && row >= sel.top && row <= sel.bottom) continue;
    // With the column option set, cells are kept only where their column lies between the
    // selection's left and right edges.
    if (o.onlySelectedColumns && (col < sel.left || col > sel.right)) continue;
    if (!grid.IsRowShown(row)) continue;
    const TFastRepRange* cell = RepRangeAt(grid, col, row);
    // Positions with no cell are skipped, and with the values option so are cells that are not
    // value cells.
    if (!cell || (o.onlyValues && !cell->IsValueCell())) continue;
    const QString value = QString::fromStdString(cell->text);
    // A whole-text search needs the cell's text to equal the needle. Otherwise the needle may
    // appear anywhere in the cell, with case compared as chosen.
    const bool match = o.whole ? value.compare(needle, cs) == 0 : value.contains(needle, cs);
    if (!match) continue;
    widget_->MoveTo(col, row);
    widget_->ScrollIntoView({col, row});
    return true;
  }
}

}  // namespace vexa
