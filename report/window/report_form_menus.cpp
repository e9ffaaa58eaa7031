// The report window's commands: main menu, toolbar, cell popup, their
// enabling by the current row, and the items scripts add.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>

#include <tuple>

#include "base/ui_services.h"
#include "base/utf8.h"
#include "editor/reportgrid/rep_row_operations.h"
#include "editor/ui/grid_widget.h"
#include "report/report_places.h"
#include "report/window/busy_scope.h"
#include "report/window/find_form.h"
#include "report/window/report_form.h"
#include "dicts/ui/dict_form.h"
#include "printing/pages/fastprinting.h"
#include "printing/pages/grid_print.h"
#include "services/address.h"

namespace vexa {

namespace {

using TCommand = TReportForm::TCommand;

// One row command: its menu caption, the grid row operation (also its bit in a row's command
// mask), an optional question, and the option command whose tick decides whether that question is
// asked.
struct TRowCommand {
  const char* caption;
  int op;
  const char* question;  // asked when `confirm` is ticked (always without one)
  TCommand confirm;
};

// Several captions share one operation so the main menu, popup and toolbar can word it
// differently. The order matters: rowActions_ is filled in this order, and SelectionChanged reads
// kRowCommands[i] for rowActions_[i].
const TRowCommand kRowCommands[] = {
    {"Добавить строку до", roInsertLineBefore, nullptr, TCommand::None},
    {"Добавить строку выше", roInsertLineBefore, nullptr, TCommand::None},
    {"Добавить строку перед", roInsertLineBefore, nullptr, TCommand::None},
    {"Добавить строку после", roInsertLineAfter, nullptr, TCommand::None},
    {"Добавить строку ниже", roInsertLineAfter, nullptr, TCommand::None},
    {"Очистить строку", roClearLine, "Вы действительно хотите очистить строку?", TCommand::ConfirmLineClear},
    {"Удалить строку", roDeleteLine, "Вы действительно хотите удалить строку?", TCommand::ConfirmLineDelete},
    {"Очистить список", roClearList, "Вы действительно хотите удалить список?", TCommand::ConfirmLineDelete},
    {"Добавить фрагмент до", roInsertCloneBefore, nullptr, TCommand::None},
    {"Добавить фрагмент выше", roInsertCloneBefore, nullptr, TCommand::None},
    {"Добавить фрагмент после", roInsertCloneAfter, nullptr, TCommand::None},
    {"Добавить фрагмент ниже", roInsertCloneAfter, nullptr, TCommand::None},
    {"Очистить фрагмент", roClearClone, "Вы действительно хотите очистить фрагмент?",
     TCommand::ConfirmCloneClear},
    {"Удалить фрагмент", roDeleteClone, "Вы действительно хотите удалить фрагмент?",
     TCommand::ConfirmCloneDelete},
    {"Удалить все фрагменты", roClearCloneset, "Вы действительно хотите удалить все фрагменты?",
     TCommand::ConfirmCloneDelete},
    {"Удалить полностью пустые строки", roDeleteEmptyLines, nullptr, TCommand::None},
    {"Удалить строки без значений", roDeleteLinesWithoutMarkedValues,
     "Вы действительно хотите удалить строки без значений?", TCommand::None},
};

// The levels of a menu path "Level/Level/Item", empty ones left out.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  for (std::string_view part : SplitView(path, '/')) {
    if (!part.empty()) parts.emplace_back(part);
  }
  return parts;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Creates a window-owned action registered in actions_ under its caption, the key that Action, the
// menus and ShortcutKey use. An exception thrown by run is shown as an error box instead of
// leaving the slot.
QAction* TReportForm::NewAction(const std::string& caption, const std::function<void()>& run,
                                const QKeySequence& key, bool checkable) {
  auto* action = new QAction(Q(caption), this);
  action->setToolTip(Q(caption));
  action->setCheckable(checkable);
  if (!key.isEmpty()) {
    action->setShortcut(key);
    // The shortcuts work while the grid (or any child) has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  connect(action, &QAction::triggered, this, [this, run] {
    try {
      run();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
  // A second action with the same caption replaces the map entry, so Action and ShortcutKey then
  // see only the newer one.
  actions_[caption] = action;
  addAction(action);
  return action;
}

QAction* TReportForm::NewCommand(TCommand id, const std::string& caption, const std::function<void()>& run,
                                 const QKeySequence& key, bool checkable) {
  QAction* action = NewAction(caption, run, key, checkable);
  // The action is also kept under its command id, so enabling and tick reads can reach it without
  // its caption.
  commands_[static_cast<size_t>(id)] = action;
  return action;
}

bool TReportForm::ShortcutKey(int key, Qt::KeyboardModifiers mods) {
  // The keypad modifier is stripped so a key pressed on the numeric keypad matches the same
  // shortcut as on the main keyboard.
  const QKeySequence pressed(QKeyCombination(mods & ~Qt::KeypadModifier, static_cast<Qt::Key>(key)));
  // Actions are scanned in caption order, and the first one whose shortcut equals the pressed key
  // decides.
  for (const auto& [caption, action] : actions_) {
    if (action->shortcut().isEmpty() || action->shortcut() != pressed) continue;
    // A disabled command swallows its key: the grid must not undo or paste
    // on its own what the window refuses.
    if (action->isEnabled()) action->trigger();
    return true;
  }
  return false;
}

QAction* TReportForm::Action(const std::string& caption) const {
  auto it = actions_.find(caption);
  // A caption used in the menus or toolbar that was never created fails here at build time rather
  // than silently leaving a hole.
  if (it == actions_.end()) throw std::logic_error("no action " + caption);
  return it->second;
}

QMenu* TReportForm::MainMenu(const std::string& caption) const {
  auto it = menus_.find(caption);
  return it == menus_.end() ? nullptr : it->second;
}

// Must run before BuildMenus, which looks up every action by caption. setChecked here emits no
// triggered signal, so the initial ticks run none of the lambdas.
void TReportForm::BuildActions() {
  NewCommand(TCommand::Save, "Сохранить", [this] { SaveCommand(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
  NewAction("Просмотр", [this] { Preview(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
  NewAction("Просмотр для печати", [this] { Preview(); });
  NewAction("Экспорт в MS Excel", [this] { ExportCommand(); }, QKeySequence(Qt::CTRL | Qt::Key_E));
  NewAction("Закрыть", [this] { close(); }, QKeySequence(Qt::CTRL | Qt::Key_X));
  NewAction("Копировать", [this] { widget_->CopySelection(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
  // Cut copies the cells and then deletes the selection; it has no shortcut of its own.
  NewCommand(TCommand::Cut, "Вырезать", [this] {
    widget_->CopyCells();
    widget_->DeleteSelection();
  });
  NewCommand(TCommand::Paste, "Вставить", [this] { widget_->Paste(); }, QKeySequence(Qt::CTRL | Qt::Key_V));
  NewCommand(TCommand::Clear, "Очистить", [this] { widget_->DeleteSelection(); });
  NewCommand(TCommand::Undo, "Отменить", [this] { Undo(); }, QKeySequence(Qt::CTRL | Qt::Key_Z));
  NewAction("Найти", [this] { TFindForm::Instance().ShowFor(this); }, QKeySequence(Qt::CTRL | Qt::Key_F));
  NewCommand(TCommand::ClearAll, "Очистить все", [this] { ClearAll(); });
  NewCommand(TCommand::Sort, "Отсортировать", [this] { DefaultSort(); }, QKeySequence(Qt::CTRL | Qt::Key_A));
  // A QActionGroup is exclusive by default, so only one zoom stays ticked; 100% starts ticked
  // without calling SetZoomFactor.
  auto* zooms = new QActionGroup(this);
  for (int percent : {50, 75, 80, 100, 120, 150, 200, 220, 250, 300}) {
    QAction* a = NewAction(std::to_string(percent) + "%", [this, percent] { widget_->SetZoomFactor(percent); }, {},
                           true);
    a->setChecked(percent == 100);
    zooms->addAction(a);
  }
  NewAction("Во весь экран", [this] { showMaximized(); });
  // toolbar_ is read only when the command is triggered, so it may still be unset here; BuildMenus
  // creates it.
  NewCommand(
      TCommand::IconPanel, "Панель иконок",
      [this] { toolbar_->setVisible(Command(TCommand::IconPanel)->isChecked()); }, {}, true)
      ->setChecked(true);
  const std::pair<TCommand, const char*> toggles[] = {
      {TCommand::FreezeHeaders, "Заморозить заголовки"},
      {TCommand::MarkFormulas, "Выделять клетки с формулами"},
      {TCommand::FormulaHints, "Подсказки с формулами"},
      {TCommand::RefHints, "Подсказки с номером строки и графы"},
      {TCommand::Background, "Раскраска фона"}};
  for (const auto& [id, caption] : toggles) {
    // Every toggle starts ticked except Background. Each one calls UpdateOptions, which re-reads
    // all of them, so toggling one re-applies the whole set.
    NewCommand(id, caption, [this] { UpdateOptions(); }, {}, true)->setChecked(id != TCommand::Background);
  }
  // Totals follow the values as they are typed; off, they wait for a
  // calculation of the files.
  NewCommand(TCommand::LiveFormulas, "Пересчитывать формулы при вводе", [this] { UpdateOptions(); }, {}, true)
      ->setChecked(true);
  for (const TRowCommand& c : kRowCommands) {
    // Capturing c by reference is sound because it names an element of the static table, which
    // lives for the whole program.
    rowActions_.push_back(NewAction(c.caption, [this, &c] {
      // The question is asked when there is one and either no option governs it or that option is
      // ticked. For example, clearing a row asks only while ConfirmLineClear is ticked, and
      // deleting fully empty rows never asks.
      const bool ask = c.question && (c.confirm == TCommand::None || Command(c.confirm)->isChecked());
      if (ask && !Confirm(c.question)) return;
      RowCommand(c.op);
    }));
  }
  auto* autosave = new QActionGroup(this);
  const std::tuple<TCommand, const char*, int> periods[] = {{TCommand::AutosaveOff, "Выключено", 0},
                                                            {TCommand::Autosave5, "5 минут", 5},
                                                            {TCommand::Autosave10, "10 минут", 10},
                                                            {TCommand::Autosave20, "20 минут", 20},
                                                            {TCommand::Autosave30, "30 минут", 30}};
  for (const auto& [id, caption, minutes] : periods) {
    // The minutes are copied into the lambda. "Выключено" starts ticked, but no timer is started
    // here.
    QAction* a = NewCommand(id, caption, [this, m = minutes] { SetAutosave(m); }, {}, true);
    a->setChecked(minutes == 0);
    autosave->addAction(a);
  }
  const std::pair<TCommand, const char*> options[] = {
      {TCommand::AutoSort, "Автоматическая сортировка"},
      {TCommand::ConfirmLineDelete, "Подтверждать удаление строк"},
      {TCommand::ConfirmLineClear, "Подтверждать очистку строк"},
      {TCommand::ConfirmCloneDelete, "Подтверждать удаление фрагментов"},
      {TCommand::ConfirmCloneClear, "Подтверждать очистку фрагментов"}};
  for (const auto& [id, caption] : options) {
    // These options run nothing; only their ticks are read elsewhere, for example the confirmation
    // ticks at each row command. AutoSort starts unticked and the rest start ticked.
    NewCommand(id, caption, [] {}, {}, true)->setChecked(id != TCommand::AutoSort);
  }
  NewCommand(TCommand::FormulaPage, "Формула в отдельном окне", [this] { OpenFormulaPage("repShowFormula.htm"); });
  NewCommand(TCommand::DependentsPage, "Зависимые показатели", [this] { OpenFormulaPage("repShowDependent.htm"); });
}

// menu registers each submenu in menus_ under its title, and add turns an empty caption into a
// separator.
void TReportForm::BuildMenus() {
  auto menu = [this](QMenu* parent, const char* title) {
    QMenu* m = parent ? parent->addMenu(Q(title)) : menuBar()->addMenu(Q(title));
    menus_[title] = m;
    return m;
  };
  auto add = [this](QMenu* m, std::initializer_list<const char*> captions) {
    for (const char* c : captions) {
      if (*c) m->addAction(Action(c)); else m->addSeparator();
    }
  };
  add(menu(nullptr, "Файл"), {"Сохранить", "", "Просмотр", "Экспорт в MS Excel", "", "Закрыть"});
  add(menu(nullptr, "Правка"), {"Копировать", "Вырезать", "Вставить", "Отменить", "", "Найти", "", "Очистить все",
                                "Отсортировать"});
  add(menu(nullptr, "Списки"), {"Добавить строку до", "Добавить строку после", "", "Очистить строку",
                                "Удалить строку", "Очистить список", "", "Удалить полностью пустые строки",
                                "Удалить строки без значений"});
  add(menu(nullptr, "Фрагменты"), {"Добавить фрагмент до", "Добавить фрагмент после", "", "Очистить фрагмент",
                                   "Удалить фрагмент", "Удалить все фрагменты"});
  QMenu* view = menu(nullptr, "Вид");
  add(menu(view, "Масштаб"), {"50%", "75%", "80%", "100%", "120%", "150%", "200%", "220%", "250%", "300%"});
  add(view, {"Во весь экран", "Панель иконок", "", "Заморозить заголовки", "Выделять клетки с формулами",
             "Подсказки с формулами", "Подсказки с номером строки и графы", "Раскраска фона", "",
             "Пересчитывать формулы при вводе"});
  QMenu* options = menu(nullptr, "Настройки");
  add(menu(options, "Автосохранение"), {"Выключено", "5 минут", "10 минут", "20 минут", "30 минут"});
  add(options, {"Автоматическая сортировка", "", "Подтверждать удаление строк", "Подтверждать очистку строк",
                "Подтверждать удаление фрагментов", "Подтверждать очистку фрагментов"});

  // The same caption as the IconPanel command, which shows and hides this bar.
  toolbar_ = addToolBar(QStringLiteral("Панель иконок"));
  toolbar_->setObjectName(QStringLiteral("TopPanel"));
  toolbar_->setMovable(false);
  // Icons of the desktop's theme; where it has none, the style's for the
  // commands it has one for, and the caption for the others.
  QStyle* st = style();
  // Each button names its caption, a theme icon name and a style fallback; -1 means the caption
  // stands alone when the theme lacks the icon.
  const struct {
    const char* caption;
    const char* theme;
    int fallback;  // a QStyle::StandardPixmap, or -1
  } buttons[] = {{"Сохранить", "document-save", QStyle::SP_DialogSaveButton},
                 {"Просмотр для печати", "document-print-preview", QStyle::SP_FileDialogContentsView},
                 {"Копировать", "edit-copy", -1},
                 {"Вырезать", "edit-cut", -1},
                 {"Вставить", "edit-paste", -1},
                 {"Отменить", "edit-undo", QStyle::SP_ArrowBack},
                 {"Найти", "edit-find", -1}};
  for (const auto& b : buttons) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(b.theme));
    if (icon.isNull() && b.fallback >= 0) icon = st->standardIcon(static_cast<QStyle::StandardPixmap>(b.fallback));
    Action(b.caption)->setIcon(icon);
    toolbar_->addAction(Action(b.caption));
  }
  toolbar_->addSeparator();
  // The row buttons reuse the row command actions, so SelectionChanged enables and disables them
  // together with the menus.
  for (const char* caption : {"Добавить строку перед", "Добавить строку после", "Удалить строку"}) {
    toolbar_->addAction(Action(caption));
  }

  popup_ = new QMenu(this);
  add(popup_, {"Копировать", "Вырезать", "Вставить", "Очистить", ""});
  QMenu* lists = popup_->addMenu(QStringLiteral("Списки"));
  add(lists, {"Добавить строку выше", "Добавить строку ниже", "", "Очистить строку", "Удалить строку",
              "Очистить список"});
  QMenu* clones = popup_->addMenu(QStringLiteral("Фрагменты"));
  add(clones, {"Добавить фрагмент выше", "Добавить фрагмент ниже", "", "Очистить фрагмент", "Удалить фрагмент",
               "Удалить все фрагменты"});
  // The popup submenus are stored under "popup/" keys so they do not replace the main bar's menus
  // of the same title; SelectionChanged enables both pairs.
  menus_["popup/Списки"] = lists;
  menus_["popup/Фрагменты"] = clones;
  popup_->addSeparator();
  add(popup_, {"Формула в отдельном окне", "Зависимые показатели"});
}

// Recomputes which commands are available from the current cell and row. It needs BuildMenus to
// have run, because it dereferences the menus_ entries.
void TReportForm::SelectionChanged() {
  const TFastRepGrid& grid = Grid();
  const bool loaded = session_.TemplateLoaded();
  const TGridCell cur = grid.CurrentCell();
  // The mask is 0, disabling every row command, when no template is loaded or the current row lies
  // outside 1..MaxRow.
  const int mask = loaded && cur.row >= 1 && cur.row <= grid.MaxRow() ? grid.CommandMask(cur.row) : 0;
  for (size_t i = 0; i < rowActions_.size(); ++i) {
    const int op = kRowCommands[i].op;
    // These two operations act on the selection's top row, the row RowCommand passes them, so
    // their enabling comes from that row's mask.
    if (op == roDeleteEmptyLines || op == roDeleteLinesWithoutMarkedValues) {
      const int top = grid.Selection().top;
      const int topMask = loaded && top >= 1 && top <= grid.MaxRow() ? grid.CommandMask(top) : 0;
      rowActions_[i]->setEnabled((topMask >> op) & 1);
      continue;
    }
    rowActions_[i]->setEnabled((mask >> op) & 1);
  }
  const auto any = [mask](std::initializer_list<int> ops) {
    for (int op : ops) {
      if ((mask >> op) & 1) return true;
    }
    return false;
  };
  // The main and popup "Списки" submenus are enabled together when any listed bit of the current
  // row's mask is set, and the "Фрагменты" submenus likewise from their own bits.
  const bool lists = any({0, 2, 3, 4}), clones = any({5, 6, 7, 8, 9});
  menus_["Списки"]->setEnabled(lists);
  menus_["popup/Списки"]->setEnabled(lists);
  menus_["Фрагменты"]->setEnabled(clones);
  menus_["popup/Фрагменты"]->setEnabled(clones);
  // Without a loaded template no cell is looked up. The formula page needs a non-empty formula,
  // while dependents and paste need a value cell.
  const TFastRepRange* cell = loaded ? RepRangeAt(grid, cur.col, cur.row) : nullptr;
  const bool valueCell = cell && cell->IsValueCell();
  // The clipboard is read on each refresh; ShowPopup refreshes just before showing, so the popup's
  // Paste follows the current clipboard.
  Command(TCommand::Paste)->setEnabled(valueCell && !QApplication::clipboard()->text().isEmpty());
  Command(TCommand::FormulaPage)->setEnabled(cell && !cell->formula.empty());
  Command(TCommand::DependentsPage)->setEnabled(valueCell);
  // On a read-only grid the editing commands are disabled.
  for (TCommand id : {TCommand::ClearAll, TCommand::Sort, TCommand::Cut, TCommand::Clear}) {
    Command(id)->setEnabled(!grid.ReadOnly);
  }
}

// Pushes every display toggle into the grid and the session, then repaints the viewport so the new
// marks and colours show at once.
void TReportForm::UpdateOptions() {
  widget_->SetTrackHeaders(Command(TCommand::FreezeHeaders)->isChecked());
  Grid().MarkFormulas = Command(TCommand::MarkFormulas)->isChecked();
  Grid().FormulaHints = Command(TCommand::FormulaHints)->isChecked();
  Grid().RefHints = Command(TCommand::RefHints)->isChecked();
  Grid().Background = Command(TCommand::Background)->isChecked();
  session_.SetLiveFormulas(Command(TCommand::LiveFormulas)->isChecked());
  widget_->viewport()->update();
}

// Returns true only on Yes; any other result of the box counts as a refusal.
bool TReportForm::Confirm(const std::string& text) {
  MessageBoxRequest box;
  box.text = text;
  box.caption = "Подтверждение";
  box.buttons = MsgButtons::YesNo;
  box.icon = MsgIcon::Question;
  return Ui().MessageBox(box) == MsgResult::Yes;
}

// Any cell edit is ended before the rows change. Afterwards the grid is laid out again and
// SelectionChanged re-enables the commands for whatever row is now current.
void TReportForm::RowCommand(int op) {
  widget_->EndEdit();
  // The same choice of row that SelectionChanged uses for enabling.
  const int row = (op == roDeleteEmptyLines || op == roDeleteLinesWithoutMarkedValues) ? Grid().Selection().top
                                                                                        : Grid().CurrentCell().row;
  Grid().RowOperation(op, row);
  widget_->Relayout();
  SelectionChanged();
}

void TReportForm::ClearAll() {
  // A read-only grid returns before asking. Otherwise the wildcards clear every form, cloneset and
  // table, and the session is told the data changed.
  if (Grid().ReadOnly || !Confirm("Все данные будут удалены. Продолжить?")) return;
  widget_->EndEdit();
  Grid().ClearData("*", "*", "*", 0);
  widget_->Relayout();
  session_.DataChanged();
}

// 0 stops the timer. Other values are minutes turned into milliseconds, for example 10 gives
// 600000.
void TReportForm::SetAutosave(int minutes) {
  if (minutes == 0) {
    autosave_.stop();
    return;
  }
  autosave_.setInterval(minutes * 60000);
  autosave_.start();
}

void TReportForm::Preview() {
  widget_->EndEdit();
  PrintGrid(Printing(), Grid());
}

// Does nothing off a report cell. The argument joins form, cloneset, table, clone number, the
// cell's line and column id with colons, for example "F:S:T:2:7:3".
void TReportForm::OpenFormulaPage(const std::string& page) {
  const TGridCell cur = Grid().CurrentCell();
  const TFastRepRange* cell = RepRangeAt(Grid(), cur.col, cur.row);
  if (!cell) return;
  const TFastRepRow& row = Grid().RepRow(cur.row);
  const std::string argument = row.form + ":" + row.cloneset + ":" + row.table + ":" + std::to_string(row.clone_no) +
                               ":" + std::to_string(Grid().CellLine(*cell)) + ":" + std::to_string(cell->col_id);
  const std::string address = PlaceAddress(session_.TemplatePlace, page);
  // Without page windows the page address is handed to an outside program with the same argument.
  if (IPageWindows* pages = session_.Pages()) pages->OpenPage(address, argument, pwShow);
  else Ui().OpenWithProgram(address, argument);
}

void TReportForm::ShowPopup(const QPoint& global) {
  SelectionChanged();
  popup_->popup(global);
}

// The edited value is replaced by whatever the dictionary form returns for the items, starting
// from the current value.
void TReportForm::SelectFromList(const std::string&, std::string& value, const std::vector<std::string>& items) {
  value = ShowDictForm(this, items, value);
}

// ---- items added by scripts

QMenu* TReportForm::MenuPath(QMenu* root, QMenuBar* bar, const std::vector<std::string>& levels) {
  // Walks or creates the submenus level by level. root null means the menu bar's top level, so bar
  // must then be non-null. For example, levels {"Отчеты","Печать"} reuse or add "Отчеты" and then
  // "Печать" inside it.
  QMenu* current = root;
  for (const std::string& level : levels) {
    const QList<QAction*> existing = current ? current->actions() : bar->actions();
    QMenu* found = nullptr;
    for (QAction* a : existing) {
      // There is no break, so among same-named submenus the last one wins. Plain items with the
      // same text are skipped, so an item and a submenu may share a caption.
      if (a->menu() && a->text() == Q(level)) found = a->menu();
    }
    if (!found) found = current ? current->addMenu(Q(level)) : bar->addMenu(Q(level));
    current = found;
  }
  return current;
}

namespace {
// Returns an existing plain item with this caption when there is one, so adding the same path
// again reuses its action instead of duplicating it.
QAction* FindOrAddItem(QMenu* menu, QMenuBar* bar, const std::string& caption, QObject* owner) {
  const QList<QAction*> existing = menu ? menu->actions() : bar->actions();
  for (QAction* a : existing) {
    if (!a->menu() && a->text() == Q(caption)) return a;
  }
  auto* action = new QAction(Q(caption), owner);
  action->setToolTip(Q(caption));
  if (menu) menu->addAction(action); else bar->addAction(action);
  return action;
}
}  // namespace

void TReportForm::ConnectScriptItem(QAction* action, const TScriptItem& item, const std::string& caption, bool popup) {
  // The leaf caption is stored in the copy because the run methods put it at the front of their
  // status texts.
  TScriptItem copy = item;
  copy.caption = caption;
  // An item added again takes the new settings instead of running twice.
  action->disconnect(this);
  // The callback is chosen when the item fires, not when it is added, so one set later still
  // applies; while it is empty the item does nothing.
  connect(action, &QAction::triggered, this, [this, copy, popup] {
    const auto& callback = popup ? OnPopupItem : OnMenuItem;
    if (!callback) return;
    try {
      if (popup) RunPopupItem(copy, [&] { callback(copy); });
      else RunMenuItem(copy, [&] { callback(copy); });
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
}

// The last path level is the item and the rest are submenus: "Отчеты/Итоги" puts "Итоги" under
// "Отчеты". An empty path, or one of slashes only, throws.
QAction* TReportForm::AddScriptMenuItem(const std::string& path, const TScriptItem& item, const std::string& image) {
  std::vector<std::string> levels = SplitPath(path);
  if (levels.empty()) throw std::runtime_error("Не задан пункт меню");
  const std::string caption = levels.back();
  levels.pop_back();
  QAction* action = FindOrAddItem(MenuPath(nullptr, menuBar(), levels), menuBar(), caption, this);
  ConnectScriptItem(action, item, caption, false);
  if (!image.empty()) {
    // A full path or an address is opened as it is, a bare name in the
    // template place.
    const bool own = image.front() == '/' || image.find("://") != std::string::npos;
    // A bare name such as "logo.png" is looked up with TemplateAddress in the template place; with
    // no template place it is opened as given.
    const std::string& place = session_.TemplatePlace;
    TStreamPtr input = OpenReadStream(own || place.empty() ? image : TemplateAddress(place, image));
    QPixmap pixmap;
    // An unopenable stream or undecodable bytes leave the pixmap null, and the item then gets no
    // icon and no toolbar button.
    if (input) {
      const std::string bytes = input->ReadAll();
      pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    }
    if (!pixmap.isNull()) {
      action->setIcon(QIcon(pixmap));
      // At the right end of the toolbar, as square as the bar is high.
      toolbar_->addAction(action);
      // The icon side is the bar height minus 6, at least 16, or 24 before the bar has a height: a
      // height of 30 gives 24, and a height of 20 gives 16.
      const int side = toolbar_->height() > 0 ? toolbar_->height() - 6 : 24;
      toolbar_->setIconSize(QSize(side > 16 ? side : 16, side > 16 ? side : 16));
    }
  }
  return action;
}

QAction* TReportForm::AddScriptPopupItem(const std::string& path, const TScriptItem& item) {
  std::vector<std::string> levels = SplitPath(path);
  if (levels.empty()) throw std::runtime_error("Не задан пункт меню");
  const std::string caption = levels.back();
  levels.pop_back();
  QAction* action = FindOrAddItem(MenuPath(popup_, nullptr, levels), nullptr, caption, this);
  ConnectScriptItem(action, item, caption, true);
  return action;
}


// The busy scope is held for the whole run, including reload and sort. The steps run in a fixed
// order: save if asked and needed, the script call, reload, then sort, each announced in the
// status bar.
void TReportForm::RunMenuItem(const TScriptItem& item, const std::function<void()>& call) {
  TBusyScope scope(busy_);
  SetStatus(item.caption + ", Идет сохранение данных. Подождите.");
  if (item.saveBefore && !IsSaved()) {
    if (BeforeScriptSave) BeforeScriptSave();
    // Not saved (the file changed on disk and the user cancelled): the item
    // would read the file again over the window's changes.
    if (!SaveCommand()) return;
  }
  SetStatus(item.caption + ", Операция выполняется. Подождите.");
  call();
  if (item.loadAfter) {
    SetStatus(item.caption + ", Идет загрузка данных. Подождите.");
    LoadData();
  }
  if (item.sortAfter) {
    SetStatus(item.caption + ", Идет сортировка данных. Подождите.");
    DefaultSort();
  }
}

// The popup variant keeps one status for the whole run, saves first when asked, and reloads
// afterwards, but never sorts.
void TReportForm::RunPopupItem(const TScriptItem& item, const std::function<void()>& call) {
  TBusyScope scope(busy_);
  SetStatus(item.caption + ", Операция выполняется. Подождите.");
  if (item.saveBefore && !IsSaved()) {
    if (BeforeScriptSave) BeforeScriptSave();
    if (!SaveCommand()) return;
  }
  call();
  if (item.loadAfter) LoadData();
}

}  // namespace vexa
