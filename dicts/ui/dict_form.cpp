/*
 * Implements the "Выбор из списка" dialog, a tab bar over a `TDictList` with OK and "Отмена"
 * buttons. `Fill` resets `chosenKey_` to the current key and splits the items into tabs with
 * `BuildDictSections`. `ShowTab` then refills the list with one tab's lines. The selection and
 * click signals write the picked key into `chosenKey_`, and the `filling_` flag keeps changes made
 * while refilling from firing these handlers. `Execute` runs the dialog modally, and `done` saves
 * the window placement on every close.
 */
#include "dicts/ui/dict_form.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "base/settings.h"
#include "base/ui/window_placement.h"
#include "dicts/ui/dict_list.h"

namespace vexa {

TDictForm::TDictForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Выбор из списка"));
  setObjectName(QStringLiteral("DictForm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("DictTabs"));
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(true);
  list_ = new TDictList(this);
  list_->setObjectName(QStringLiteral("DictList"));
  buttons_ = new QDialogButtonBox(this);
  // The object names "OK" and "Cancel" are how tests and callers find the buttons.
  buttons_->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OK"));
  buttons_->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("Cancel"));
  layout->addWidget(tabs_);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // `Fill` sets the tab itself and shows the chosen item. A tab the user switches to opens with no
  // row selected (-1).
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (!filling_) ShowTab(index, -1);
  });
  // Clicking (and moving with the keyboard) chooses; double-clicking
  // chooses and confirms.
  // (A current item without a selection, as focus alone gives the list,
  // chooses nothing.)
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // Only a selection the user makes changes the choice. Rows selected during refilling leave the
    // key alone.
    if (!filling_ && !selected.isEmpty()) chosenKey_ = selected.front()->data(kDictKeyRole).toString().toStdString();
  });
  // A click on an item that is already selected emits no selection change, so the click sets the
  // key as well.
  connect(list_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { chosenKey_ = item->data(kDictKeyRole).toString().toStdString(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    chosenKey_ = item->data(kDictKeyRole).toString().toStdString();
    accept();
  });

  // Starts at 423x480, centred on the primary screen's free area. A placement saved earlier then
  // overrides this.
  resize(423, 480);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  RestorePlacement();
}

TDictForm::~TDictForm() = default;

void TDictForm::Fill(const std::vector<std::string>& items, const std::string& currentKey) {
  // Until an item is chosen, OK returns the current key.
  chosenKey_ = currentKey;
  sections_ = BuildDictSections(items, currentKey);
  filling_ = true;
  while (tabs_->count() > 0) tabs_->removeTab(0);
  for (const TDictTab& tab : sections_.tabs) tabs_->addTab(QString::fromStdString(tab.caption));
  tabs_->setCurrentIndex(sections_.selectedTab);
  // With one tab the bar is hidden. For example, two items with no header give a single tab.
  tabs_->setVisible(sections_.tabs.size() >= 2);
  filling_ = false;
  ShowTab(sections_.selectedTab, sections_.selectedItem);
}

void TDictForm::ShowTab(int index, int selectItem) {
  // An out-of-range index does nothing, such as -1 when the last tab goes away.
  if (index < 0 || index >= static_cast<int>(sections_.tabs.size())) return;
  filling_ = true;
  list_->clear();
  for (const std::string& line : sections_.tabs[static_cast<size_t>(index)].items) list_->AddLine(line);
  // A `selectItem` of -1, or one past the rows, leaves the list with no current row.
  if (selectItem >= 0 && selectItem < list_->count()) {
    list_->setCurrentRow(selectItem);
    list_->scrollToItem(list_->item(selectItem), QAbstractItemView::PositionAtCenter);
  } else {
    list_->setCurrentRow(-1);
  }
  filling_ = false;
}

std::string TDictForm::Execute(const std::vector<std::string>& items, const std::string& currentKey) {
  Fill(items, currentKey);
  list_->setFocus();
  // Cancel, Escape or closing the window all return `currentKey`. Only Accepted returns
  // `chosenKey_`.
  return exec() == QDialog::Accepted ? chosenKey_ : currentKey;
}

void TDictForm::done(int result) {
  // Both `accept` and `reject` pass through `done`, so the placement is written however the dialog
  // closes.
  SavePlacement();
  QDialog::done(result);
}

void TDictForm::RestorePlacement() {
  ApplyPlacement(*this, ReadWindowPlacement(TSettingsStore::Default(), kDictFormSettingsKey));
}

void TDictForm::SavePlacement() {
  WriteWindowPlacement(TSettingsStore::Default(), kDictFormSettingsKey, PlacementOf(*this));
}

std::string ShowDictForm(QWidget* parent, const std::vector<std::string>& items, const std::string& currentKey) {
  // A new dialog is built per call, so each one restores the saved placement in its constructor.
  TDictForm form(parent);
  return form.Execute(items, currentKey);
}

}  // namespace vexa
