/*
 * The report window runs around its session. The constructor wires the grid widget, timers, file
 * watcher and clipboard to the window's handlers and applies the saved ticks before it hooks the
 * session's callbacks. Opening reads the template first, then shows the window and loads the
 * template and data under the busy flag, and enables the autosave choices only when editing.
 * Saving, closing and the autosave all pass through SaveCommand or Save; the saving_ and closing_
 * flags are reset by small scope objects on every exit. Changes on disk reach CheckDataFilesOnDisk
 * through the single-shot diskCheck_ timer, which waits while other work runs.
 */
#include "report/window/report_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/address_text.h"
#include "base/fs_util.h"
#include "base/numbers.h"
#include "base/settings.h"
#include "base/ui_services.h"
#include "base/work_folders.h"
#include "editor/ui/grid_widget.h"
#include "report/window/busy_scope.h"
#include "printing/pages/fastprinting.h"
#include "printing/preview/preview_unit.h"

namespace vexa {


namespace {

// Local time as "dd.MM.yyyy hh:mm:ss", appended to the status texts after saves and reloads.
std::string Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString();
}

}  // namespace

TReportForm::TReportForm(IPageWindows* pages, QWidget* parent)
    : QMainWindow(parent), session_(pages) {
  // Closing only hides the window and keeps the object, so isVisible() is what tells an open
  // window from a closed one.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(900, 650);
  // The grid's view options as the form starts; the menu's ticks and the
  // saved settings follow.
  TFastRepGrid& grid = session_.Grid();
  grid.MarkFormulas = true;
  grid.FormulaHints = true;
  grid.RefHints = true;

  widget_ = new TFastGridWidget(grid, this);
  widget_->SetZoomFactor(100);
  widget_->SetTrackHeaders(true);
  widget_->SetDrawGridLines(false);
  widget_->OnSelectionChanged = [this](TFastGridWidget&, const TGridRect&, TGridCell) { SelectionChanged(); };
  // Only a popup request in the cell area shows the window's menu; other areas get nothing here.
  widget_->OnPopupMenu = [this](TFastGridWidget&, TFastGridWidget::TPopupArea area, TGridCell, const QPoint& at) {
    if (area == TFastGridWidget::paCell) ShowPopup(at);
  };
  widget_->OnKeyCommand = [this](TFastGridWidget&, int key, Qt::KeyboardModifiers mods) {
    return ShortcutKey(key, mods);
  };
  widget_->OnSelectFromList = [this](TFastGridWidget&, const std::string& list, std::string& value,
                                     const std::vector<std::string>& items) { SelectFromList(list, value, items); };
  setCentralWidget(widget_);
  // A refused key says why in the status bar, besides the beep.
  connect(widget_, &TFastGridWidget::Refused, this, [this](const QString& reason) {
    if (!reason.isEmpty()) SetStatus(reason.toStdString());
  });
  // The exporter points at the session's grid; the destructor clears this pointer.
  excel_.Grid = &grid;

  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);

  BuildActions();
  BuildMenus();
  // 600000 ms is ten minutes, the interval until ReadSettings finds a stored one of at least 1000
  // ms.
  autosave_.setInterval(600000);
  connect(&autosave_, &QTimer::timeout, this, [this] {
    // A failed autosave is told to the user; the timer goes on.
    try {
      AutosaveTick();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
  // Each watcher signal restarts this 300 ms single shot, so a burst of changes leads to one check
  // 300 ms after the last.
  diskCheck_.setSingleShot(true);
  diskCheck_.setInterval(300);
  connect(&diskCheck_, &QTimer::timeout, this, [this] { CheckDataFilesOnDisk(); });
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { diskCheck_.start(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { diskCheck_.start(); });
  // The raise is delayed 50 ms; it also restores a minimized window before bringing it forward.
  raise_.setSingleShot(true);
  raise_.setInterval(50);
  connect(&raise_, &QTimer::timeout, this, [this] {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  });
  // Paste follows the clipboard as well as the current cell.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { SelectionChanged(); });
  // Settings tick commands and show or hide the toolbar, so they are read only after the actions
  // and menus exist.
  ReadSettings();
  session_.OnStateChanged = [this] { UpdateSaveCommands(); };
  session_.OnProgress = [this](const std::string& text) { SetStatus(text); };
  session_.OnReadError = [this](const std::string& text) { ShowError(text); };
  // The save, undo and selection-dependent commands get their first state here.
  UpdateSaveCommands();
  SelectionChanged();
}

TReportForm::~TReportForm() {
  // The exporter's grid pointer is dropped before the session and its grid go.
  excel_.Grid = nullptr;
  // The engine (its preview and its worker, which draws a copy of the grid)
  // goes before the window's parts.
  printing_.reset();
  // These callbacks capture this window, so they are cleared before the session outlives the rest
  // of the window's destruction.
  session_.OnStateChanged = nullptr;
  session_.OnProgress = nullptr;
  session_.OnReadError = nullptr;
}

TFastPrinting& TReportForm::Printing() {
  // Built lazily with A4 portrait (210 by 297 mm), a 20 mm left margin, 5 mm on the other sides,
  // no page numbers and preview on.
  if (!printing_) {
    printing_ = std::make_unique<TFastPrinting>();
    TPageSettings& s = printing_->Settings();
    s.WidthMM = 210;
    s.HeightMM = 297;
    s.MarginLeftMM = 20;
    s.MarginTopMM = s.MarginRightMM = s.MarginBottomMM = 5;
    s.PageNumbers = pnNone;
    printing_->SetShowPreview(true);
    printing_->SetWindows(&PrintingWindows());
  }
  return *printing_;
}

std::string TReportForm::StatusText() const { return status_->text().toStdString(); }

void TReportForm::SetStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
  // Repainting at once lets texts set during long loads show before control returns to the event
  // loop.
  status_->repaint();
}

// ---- opening

void TReportForm::EditReport(const std::string& formId, const std::string& cloneFilter) {
  OpenReport(formId, cloneFilter, true);
}

void TReportForm::ViewReport(const std::string& cloneFilter) { OpenReport({}, cloneFilter, false); }

void TReportForm::OpenReport(const std::string& formId, const std::string& cloneFilter, bool edit) {
  // An open window is not loaded again; it is only brought forward after 50 ms.
  if (isVisible()) {
    raise_.start();
    return;
  }
  // The template is read completely before the window shows: one that
  // cannot be read leaves the window closed and nothing loaded.
  TStringStream text(session_.ReadTemplate());
  // Only after the template was read does the session begin the open, so a failed read leaves no
  // half-open state.
  session_.BeginOpen(edit, cloneFilter);
  show();
  SetStatus("Загрузка формы");
  {
    TBusyScope busy(busy_);
    LoadTemplate(text);
  }
  SetStatus("Форма загружена");
  Grid().ReadOnly = true;  // nothing the user types lands before the data are in
  LoadData();
  session_.EndOpen(formId);
  widget_->Relayout();
  // The cursor starts on column 1, row 1; MoveTo takes the column first.
  widget_->MoveTo(1, 1);
  // The five autosave choices are enabled only for editing and stay greyed in view mode.
  for (TCommand id : {TCommand::AutosaveOff, TCommand::Autosave5, TCommand::Autosave10, TCommand::Autosave20,
                      TCommand::Autosave30}) {
    Command(id)->setEnabled(edit);
  }
  SelectionChanged();
  show();
  widget_->setFocus();
}

void TReportForm::LoadTemplate(TStream& text) {
  widget_->EndEdit();
  session_.LoadTemplate(text);
}

void TReportForm::LoadData() {
  TBusyScope busy(busy_);
  widget_->EndEdit();
  session_.LoadData();
  ShowLoaded();
}

void TReportForm::ShowLoaded() {
  WatchDataFiles();
  widget_->Relayout();
}

void TReportForm::WatchDataFiles() {
  // All current watches go before the session's present list is added, so the watched set matches
  // what was last read.
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  for (const std::string& path : session_.WatchedPaths()) watcher_.addPath(QString::fromStdString(path));
}

void TReportForm::CheckDataFilesOnDisk() {
  // There is nothing to compare before data are loaded, while the window is hidden, or during a
  // close.
  if (!session_.DataLoaded() || !isVisible() || closing_) return;
  if (busy_ || saving_) {
    diskCheck_.start();  // after the work under way
    return;
  }
  TReportSession::TDiskCheck result;
  try {
    TBusyScope busy(busy_);
    // The session is told whether a cell editor is open, since the header says an edited cell
    // prevents reading again.
    result = session_.CheckDataFilesOnDisk(widget_->Editor() != nullptr);
  } catch (const std::exception&) {
    // Watches are set again even after a read error, so later changes are still noticed.
    WatchDataFiles();
    return;  // told to the user as the session read the files
  }
  switch (result) {
    case TReportSession::TDiskCheck::Unchanged:
      WatchDataFiles();  // a replaced file is watched again
      return;
    case TReportSession::TDiskCheck::BothChanged:
      WatchDataFiles();
      SetStatus("Файл данных изменен другой программой; при сохранении программа спросит, что делать");
      return;
    case TReportSession::TDiskCheck::ReadAgain:
      // ShowLoaded lays the grid out again and renews the watches for the reloaded files.
      ShowLoaded();
      SetStatus("Файл данных изменен другой программой: данные загружены заново " + Now());
      return;
  }
}

bool TReportForm::event(QEvent* event) {
  // Activation schedules a check through the same timer, which catches changes made while the user
  // was in another program.
  if (event->type() == QEvent::WindowActivate) diskCheck_.start();
  return QMainWindow::event(event);
}

MsgResult TReportForm::AskAboutChangedFile(const std::string& target) {
  MessageBoxRequest box;
  // AddressWithoutPassword keeps any password in the target address out of the message.
  box.text = "Файл изменен другой программой после того, как он был открыт в этом окне:\n" + AddressWithoutPassword(target) +
             "\n\nЗагрузить файл заново? Изменения, сделанные в окне, будут потеряны.\n"
             "Записать поверх? Изменения другой программы будут потеряны.";
  box.caption = windowTitle().toStdString();
  box.buttons = MsgButtons::YesNoCancel;
  box.buttonCaptions = {"Загрузить заново", "Записать поверх", "Отмена"};
  // Index 2 is "Отмена", so the default keeps both sides; Save maps Yes to reading again and No to
  // writing over.
  box.defaultButton = 2;
  box.icon = MsgIcon::Warning;
  return Ui().MessageBox(box);
}

// ---- saving

TReportSession::TSaveResult TReportForm::Save(bool ask) {
  // Ending the cell edit puts a typed value into the grid before it is written.
  widget_->EndEdit();
  TReportSession::TAskChangedFile question;
  // Without `ask` the question stays empty, which is how the autosave has the session skip a
  // changed target.
  if (ask) {
    question = [this](const std::string& target) {
      switch (AskAboutChangedFile(target)) {
        case MsgResult::Yes: return TReportSession::TChangedFileAnswer::ReadAgain;
        case MsgResult::No: return TReportSession::TChangedFileAnswer::WriteOver;
        default: return TReportSession::TChangedFileAnswer::Cancel;
      }
    };
  }
  const TReportSession::TSaveResult result = session_.Save(question);
  // A write renews the watches; a reload also shows the new data through ShowLoaded.
  if (result == TReportSession::TSaveResult::Written) WatchDataFiles();
  if (result == TReportSession::TSaveResult::Reloaded) ShowLoaded();
  return result;
}

bool TReportForm::SaveCommand() {
  // A view-only window has nothing to save and counts as saved.
  if (!session_.Editing()) return true;
  // A save already running, such as the autosave, refuses a nested one.
  if (saving_) return false;
  TBusyScope busy(busy_);
  saving_ = true;
  // TReset clears saving_ on every exit, by return or by exception.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{saving_};
  // With the auto-sort tick, lines are sorted before writing, so the file gets the sorted order.
  if (Command(TCommand::AutoSort)->isChecked()) {
    Grid().AutoSort();
    session_.DataChanged();  // lines moved: the live formulas follow them
  }
  switch (Save(true)) {
    case TReportSession::TSaveResult::Written: break;
    case TReportSession::TSaveResult::Reloaded:
      SetStatus("Данные загружены заново из файла, измененного другой программой " + Now());
      return true;
    case TReportSession::TSaveResult::Cancelled:
    // Both leave the changes unsaved and return false, which keeps a closing window open.
    case TReportSession::TSaveResult::Skipped:
      SetStatus("Не сохранено: файл данных изменен другой программой");
      return false;
  }
  if (OnAfterSave) OnAfterSave(false);
  SetStatus("Сохранено " + Now());
  return true;
}

void TReportForm::AutosaveTick() {
  // The tick skips when nothing changed, a save runs, the window only views, or the grid is still
  // read-only.
  if (IsSaved() || saving_ || !session_.Editing() || Grid().ReadOnly) return;
  // The timer stops for the save, and TResume restarts it on any exit, so the next interval counts
  // from the end of this save.
  autosave_.stop();
  saving_ = true;
  struct TResume {
    TReportForm& form;
    ~TResume() {
      form.saving_ = false;
      form.autosave_.start();
    }
  } resume{*this};
  if (Save(false) == TReportSession::TSaveResult::Skipped) {
    // Someone else changed the file: the window keeps its changes and the
    // file stays as they left it until the user decides on the next save.
    SetStatus("Автосохранение пропущено: файл данных изменен другой программой " + Now());
    return;
  }
  if (OnAfterSave) OnAfterSave(true);
  SetStatus("Сохранено автоматически " + Now());
}

void TReportForm::UpdateSaveCommands() {
  Command(TCommand::Save)->setEnabled(session_.Modified());
  Command(TCommand::Undo)->setEnabled(session_.CanUndo());
  // A caption with the "[*]" placeholder marks unsaved changes.
  setWindowModified(session_.Modified());
}

void TReportForm::Undo() {
  if (!session_.CanUndo()) return;
  widget_->Undo();
  session_.DataChanged();
}

void TReportForm::DefaultSort() {
  widget_->EndEdit();
  Grid().AutoSort();
  session_.SetModified(true);
}

bool TReportForm::ShowDataCell(const TReportSession::TDataCell& where) {
  if (!isVisible()) return false;
  const TGridCell at = session_.FindDataCell(where);
  // A row of 0 means no cell of the grid shows `where`.
  if (at.row == 0) return false;
  widget_->MoveTo(at.col, at.row);
  widget_->Flash(at);
  raise_.start();
  widget_->setFocus();
  return true;
}

void TReportForm::ShowError(const std::string& text) {
  MessageBoxRequest box;
  box.text = text;
  box.caption = windowTitle().toStdString();
  box.icon = MsgIcon::Error;
  Ui().MessageBox(box);
}

bool TReportForm::IsSaved() { return !session_.Modified(); }

std::string TReportForm::ReportCaption() {
  QString title = windowTitle();
  // Qt's "[*]" modified placeholder is removed so the caption names only the report.
  title.remove(QStringLiteral("[*]"));
  if (!title.trimmed().isEmpty()) return title.toStdString();
  // A window whose page gave it no caption is named by its form and file.
  const std::string& form = session_.SavingFormId().empty() ? Grid().DefaultForm() : session_.SavingFormId();
  return "Форма " + form + " (" + AddressWithoutPassword(session_.SaveTarget()) + ")";
}

// ---- closing

bool TReportForm::CloseQuery() {
  if (IsSaved()) return true;
  const MsgResult answer = AskToSaveChanges({ReportCaption()});
  if (answer == MsgResult::Cancel) return false;
  if (answer == MsgResult::Yes) {
    // SaveCommand's false, a cancelled changed-file question, keeps the window open.
    if (!SaveCommand()) return false;
  } else {
    // Clearing the modified flag drops the changes, so nothing later asks again.
    session_.SetModified(false);
  }
  return true;
}

bool TReportForm::CloseReport(bool discard) {
  // A window that is not open (never shown, or closed before) has nothing
  // to save and must not run its close callback again.
  if (!isVisible()) return true;
  if (!IsSaved()) {
    if (discard) {
      // Discarding clears the modified flag, so CloseQuery in closeEvent passes without asking.
      session_.SetModified(false);
    } else {
      try {
        // Not saved: the window stays open with its changes.
        if (!SaveCommand()) return false;
      } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
      }
    }
  }
  // close() runs closeEvent, which does the close query and the callback.
  return close();
}

void TReportForm::closeEvent(QCloseEvent* event) {
  // A window that is not open closes without question or callback.
  if (!isVisible()) {
    event->accept();
    return;
  }
  bool close = false;
  // While a close is being handled, a nested close request leaves `close` false and is ignored.
  if (!closing_) {
    // A save that fails keeps the window open with its changes.
    try {
      close = CloseQuery();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  }
  if (!close) {
    event->ignore();
    return;
  }
  closing_ = true;
  // TReset clears closing_ when closeEvent returns, so the window can be opened and closed again
  // later.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{closing_};
  widget_->EndEdit();
  if (OnClose) OnClose();
  // The cursor goes back to the first cell before the settings are written and the autosave stops.
  widget_->MoveTo(1, 1);
  WriteSettings();
  autosave_.stop();
  event->accept();
}

// ---- settings

namespace {
// This key is shared by every report window, so the last window closed leaves its ticks for the
// next.
constexpr std::string_view kFormKey = "Software\\Tarmilon\\VexaBrowser\\RepForm";

std::optional<bool> ReadFlag(std::string_view name) {
  const std::optional<std::string> v = TSettingsStore::Default().Read(SettingsScope::User, kFormKey, name);
  if (!v) return std::nullopt;
  // Only "1", "True" and "true" read as true; any other stored text reads as false. A missing
  // value gives nullopt, which keeps the current state.
  return *v == "1" || *v == "True" || *v == "true";
}

// Writes a value only when it changed: every write replaces the settings
// file on disk, and closing a window should not do that twenty times over.
void WriteValue(std::string_view name, const std::string& value) {
  TSettingsStore& store = TSettingsStore::Default();
  // An unchanged value is not written again.
  if (store.Read(SettingsScope::User, kFormKey, name) == value) return;
  store.Write(SettingsScope::User, kFormKey, name, value);
}

void WriteFlag(std::string_view name, bool on) { WriteValue(name, on ? "1" : "0"); }

// Checked menu items kept between sessions, by their value names.
const std::vector<std::pair<const char*, TReportForm::TCommand>>& PersistedItems() {
  using C = TReportForm::TCommand;
  // The names must match the stored ones letter for letter, including the lowercase "checked" of
  // the first.
  static const std::vector<std::pair<const char*, C>> items = {
      {"miFreeze.checked", C::FreezeHeaders},
      {"miFormulaHints.Checked", C::FormulaHints},
      {"miIconPanel.Checked", C::IconPanel},
      {"miMarkFormulas.Checked", C::MarkFormulas},
      {"miAutosaveOff.Checked", C::AutosaveOff},
      {"miAutosave5.Checked", C::Autosave5},
      {"miAutosave10.Checked", C::Autosave10},
      {"miAutosave20.Checked", C::Autosave20},
      {"miAutosave30.Checked", C::Autosave30},
      {"miAutoSort.Checked", C::AutoSort},
      {"miConfirmCloneClear.Checked", C::ConfirmCloneClear},
      {"miConfirmCloneDelete.Checked", C::ConfirmCloneDelete},
      {"miConfirmLineClear.Checked", C::ConfirmLineClear},
      {"miConfirmLineDelete.Checked", C::ConfirmLineDelete},
      {"miLineColHint.Checked", C::RefHints},
      {"miBackground.Checked", C::Background},
      {"miLiveFormulas.Checked", C::LiveFormulas},
  };
  return items;
}
}  // namespace

void TReportForm::ReadSettings() {
  for (const auto& [name, id] : PersistedItems()) {
    // A missing value leaves the tick that BuildActions gave.
    if (std::optional<bool> on = ReadFlag(name)) Command(id)->setChecked(*on);
  }
  if (std::optional<bool> on = ReadFlag("TopPanel.Visible")) toolbar_->setVisible(*on);
  TSettingsStore& store = TSettingsStore::Default();
  if (auto v = store.Read(SettingsScope::User, kFormKey, "AutosaveTimer.Interval")) {
    // An unparsable value or one under 1000 ms is ignored, which keeps the current interval.
    if (std::optional<int> ms = ParseInt(*v); ms && *ms >= 1000) autosave_.setInterval(*ms);
  }
  if (std::optional<bool> on = ReadFlag("AutosaveTimer.Enabled")) {
    if (*on) autosave_.start(); else autosave_.stop();
  }
  UpdateOptions();
}

void TReportForm::WriteSettings() {
  for (const auto& [name, id] : PersistedItems()) WriteFlag(name, Command(id)->isChecked());
  // isHidden is the toolbar's own flag; isVisible would read false whenever the window itself is
  // hidden.
  WriteFlag("TopPanel.Visible", !toolbar_->isHidden());
  WriteValue("AutosaveTimer.Interval", std::to_string(autosave_.interval()));
  WriteFlag("AutosaveTimer.Enabled", autosave_.isActive());
  // Grid.Options. gets a comma list of the ticked view options; for example, FreezeHeaders and
  // RefHints alone give "goHeaders,goRefHints", and none gives an empty value.
  std::string options;
  const std::pair<const char*, TCommand> names[] = {{"goHeaders", TCommand::FreezeHeaders},
                                                   {"goMarkFormulas", TCommand::MarkFormulas},
                                                   {"goFormulaHints", TCommand::FormulaHints},
                                                   {"goRefHints", TCommand::RefHints},
                                                   {"goBackground", TCommand::Background}};
  for (const auto& [option, id] : names) {
    if (!Command(id)->isChecked()) continue;
    if (!options.empty()) options += ",";
    options += option;
  }
  WriteValue("Grid.Options.", options);
}

// ---- export

std::string TReportForm::ExportToTemporaryFile() {
  widget_->EndEdit();
  // Workbooks left by earlier runs of the program go; this run's stay open
  // in the user's program.
  RemoveStaleTempFiles("VexaExcel", ".xls");
  // Each export gets a file of its own, created exclusively: two exports in
  // the same millisecond cannot share a name.
  std::string path;
  // The file is created exclusively with mode 0600 and `path` is filled in; the descriptor is
  // closed at once because the exporter writes by path.
  const int fd = CreateTempFile("VexaExcel", ".xls", O_WRONLY, 0600, path);
  if (fd < 0) throw std::runtime_error("Не удалось создать временный файл для экспорта");
  ::close(fd);
  try {
    const std::string& form = session_.SavingFormId();
    excel_.ExportGrid(path, form.empty() ? Grid().DefaultForm() : form, &Grid(), true,
                      Command(TCommand::Background)->isChecked());
  } catch (...) {
    // A failed export removes the file it was writing, ignores any removal error and passes the
    // exception on.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  // lastExcel_ changes only after a successful export.
  lastExcel_ = path;
  return path;
}

void TReportForm::ExportCommand() { OpenExported(ExportToTemporaryFile()); }

void TReportForm::ExportReport() {
  // An open window exports what it shows: reading the form again would
  // throw away the user's unsaved changes.
  if (isVisible()) {
    ExportCommand();
    return;
  }
  // A closed window reads its template and data afresh without being shown.
  TStringStream text(session_.ReadTemplate());
  LoadTemplate(text);
  LoadData();
  ExportCommand();
}

void TReportForm::BatchExport(const std::string& templateFile, const std::string& dataFiles,
                              const std::string& excelFile, const std::string& sheetName) {
  // The other report is read into a grid of its own, leaving this window's grid untouched; the
  // sheet name defaults to that grid's default form.
  const std::unique_ptr<TFastRepGrid> grid = session_.ReadOtherReport(templateFile, dataFiles);
  const std::string sheet = sheetName.empty() ? grid->DefaultForm() : sheetName;
  excel_.ExportGrid(excelFile, sheet, grid.get(), !excelFile.empty(), Command(TCommand::Background)->isChecked());
}

}  // namespace vexa
