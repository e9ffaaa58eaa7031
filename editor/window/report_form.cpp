#include "editor/window/report_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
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
#include "dicts/CEClasses.h"
#include "editor/model/grid_guards.h"
#include "editor/ui/grid_widget.h"
#include "editor/reportgrid/rep_data_files.h"
#include "editor/window/busy_scope.h"
#include "printing/pages/fastprinting.h"
#include "printing/pages/preview_unit.h"
#include "services/address.h"
#include "services/http_stream.h"
#include "services/show_file.h"

namespace vexa {

TReportForm::TDictionaryMaker TReportForm::DictionaryMaker;

namespace {

bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i]) return false;
  }
  return true;
}

bool IsUrl(const std::string& name) { return name.find("://") != std::string::npos; }

// The content at a URL, or nothing when there is no such file there. A
// server that answers "not found" means no file; any other failure is an
// error, so that a broken connection is never taken for an empty file (a
// save over it would drop the other forms' data).
std::optional<std::string> ReadUrlIfExists(const std::string& address) {
  TStreamPtr input = OpenReadStream(address);
  if (!input) return std::nullopt;
  try {
    return input->ReadAll();
  } catch (const EHttpStatusError& e) {
    if (e.Status() == 404 || e.Status() == 410) return std::nullopt;
    throw;
  }
}

std::string Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString();
}

}  // namespace

std::string PlaceAddress(const std::string& place, const std::string& name) {
  std::error_code ec;
  if (!place.empty() && std::filesystem::is_directory(place, ec)) return "file://" + place + "/" + name;
  if (!place.empty() && std::filesystem::is_regular_file(place, ec)) return "mk:@MSITStore:" + place + "::/" + name;
  if (IsUrl(name)) return name;
  return "file://" + name;
}

std::string TemplateAddress(const std::string& place, const std::string& name) {
  if (place.empty() || IsUrl(name)) return name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(place, ec)) return "mk:@MSITStore:" + place + "::/" + name;
  if (place.back() == '/' || place.back() == '\\') return place + name;
  return place + "/" + name;
}

TDictionarySource DictionarySourceFor(const std::string& id, const std::string& place) {
  TDictionarySource s;
  const std::string file = std::filesystem::path(id).filename().string();
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    s.file = id + ".xml";
  } else if (EndsWithNoCase(id, ".code") || EndsWithNoCase(id, ".cod")) {
    s.file = id;
    s.verify = false;
  } else if (EndsWithNoCase(id, ".dic")) {
    s.kind = TDictionarySource::Plain;
    s.file = id;
  } else if (EndsWithNoCase(id, ".htm")) {
    s.kind = TDictionarySource::Html;
    s.address = PlaceAddress(place, id);
  } else {
    s.file = id;  // ".xml" and any other extension: a coder file
  }
  return s;
}

TReportForm::TReportForm(QWidget* parent) : QMainWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(900, 650);
  // The grid as the form sets it up.
  grid_.SetUndoLogEnabled(true);
  grid_.XMLHeaders = {"<root>"};
  grid_.XMLFooters = {"</root>"};
  grid_.SetPartNames({"form=Форма №"});
  grid_.DefaultPeriod = "21.04.2016";
  grid_.MarkFormulas = true;
  grid_.FormulaHints = true;
  grid_.RefHints = true;
  grid_.SetWorkMode(wmWork);
  grid_.OnDataChange = [this](TFastRepGrid&) { DataChanged(); };
  grid_.OnLoadDictionary = [this](TFastRepGrid&, const std::string& name) { return LoadDictionary(name); };

  widget_ = new TFastGridWidget(grid_, this);
  widget_->SetZoomFactor(100);
  widget_->SetTrackHeaders(true);
  widget_->SetDrawGridLines(false);
  widget_->OnSelectionChanged = [this](TFastGridWidget&, const TGridRect&, TGridCell) { SelectionChanged(); };
  widget_->OnPopupMenu = [this](TFastGridWidget&, TFastGridWidget::TPopupArea area, TGridCell, const QPoint& at) {
    if (area == TFastGridWidget::paCell) ShowPopup(at);
  };
  widget_->OnKeyCommand = [this](TFastGridWidget&, int key, Qt::KeyboardModifiers mods) {
    return ShortcutKey(key, mods);
  };
  widget_->OnSelectFromList = [this](TFastGridWidget&, const std::string& list, std::string& value,
                                     const std::vector<std::string>& items) { SelectFromList(list, value, items); };
  setCentralWidget(widget_);
  excel_.Grid = &grid_;

  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);

  BuildActions();
  BuildMenus();
  autosave_.setInterval(600000);
  connect(&autosave_, &QTimer::timeout, this, [this] {
    // A failed autosave is told to the user; the timer goes on.
    try {
      AutosaveTick();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
  diskCheck_.setSingleShot(true);
  diskCheck_.setInterval(300);
  connect(&diskCheck_, &QTimer::timeout, this, [this] { CheckDataFilesOnDisk(); });
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { diskCheck_.start(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { diskCheck_.start(); });
  raise_.setSingleShot(true);
  raise_.setInterval(50);
  connect(&raise_, &QTimer::timeout, this, [this] {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  });
  // Paste follows the clipboard as well as the current cell.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { SelectionChanged(); });
  ReadSettings();
  SetSaveEnabled(false);
  SelectionChanged();
}

TReportForm::~TReportForm() {
  excel_.Grid = nullptr;
  // The engine (its preview and its worker, which draws a copy of the grid)
  // goes before the window's parts.
  printing_.reset();
  registrations_.clear();
}

TFastPrinting& TReportForm::Printing() {
  if (!printing_) {
    printing_ = std::make_unique<TFastPrinting>();
    TPageSettings& s = printing_->Settings();
    s.WidthMM = 210;
    s.HeightMM = 297;
    s.MarginLeftMM = 20;
    s.MarginTopMM = s.MarginRightMM = s.MarginBottomMM = 5;
    s.PageNumbers = pnNone;
    printing_->SetShowPreview(true);
    InstallPrintingWindows();
  }
  return *printing_;
}

std::string TReportForm::StatusText() const { return status_->text().toStdString(); }

void TReportForm::SetStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
  status_->repaint();
}

// ---- dictionaries

std::unique_ptr<IDictionary> TReportForm::LoadDictionary(const std::string& name) {
  if (!DictionaryMaker) return nullptr;
  return DictionaryMaker(DictionarySourceFor(name, TemplatePlace), name, TemplatePlace);
}

void TReportForm::RegisterDictionary(const std::string& id, const TDictionarySource& source,
                                     const std::string& place) {
  if (!DictionaryMaker) throw std::runtime_error("Справочники не подключены к программе: " + id);
  std::unique_ptr<IDictionary> dict = DictionaryMaker(source, id, place);
  if (!dict) throw std::runtime_error("Не удалось создать справочник " + id);
  auto reg = std::make_unique<TDictionaryRegistration>(dict.get());
  reg->SetId(id);
  ownDicts_.push_back(std::move(dict));
  registrations_.push_back(std::move(reg));
}

// ---- opening

void TReportForm::EditReport(const std::string& formId, const std::string& cloneFilter) {
  OpenReport(formId, cloneFilter, true);
}

void TReportForm::ViewReport(const std::string& cloneFilter) { OpenReport({}, cloneFilter, false); }

void TReportForm::OpenReport(const std::string& formId, const std::string& cloneFilter, bool edit) {
  if (isVisible()) {
    raise_.start();
    return;
  }
  // The template is read completely before the window shows: one that
  // cannot be read leaves the window closed and nothing loaded.
  const std::string address = TemplateAddress(TemplatePlace, TemplateName);
  TStreamPtr input = OpenReadStreamOrThrow(address);
  TStringStream text(input->ReadAll());
  input.reset();
  editing_ = edit;
  cloneFilter_ = cloneFilter;
  show();
  SetStatus("Загрузка формы");
  {
    TBusyScope busy(busy_);
    LoadTemplate(text);
  }
  SetStatus("Форма загружена");
  grid_.ReadOnly = true;  // nothing the user types lands before the data are in
  LoadData();
  saveFormId_ = !formId.empty() ? formId : grid_.DefaultForm();
  grid_.ReadOnly = !edit;
  widget_->Relayout();
  widget_->MoveTo(1, 1);
  saveForced_ = edit && !cloneFilter.empty() && !grid_.HasData(true);
  SetSaveEnabled(saveForced_);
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
  // The header and footer the object set stay for the new form.
  const std::vector<std::string> headers = grid_.XMLHeaders, footers = grid_.XMLFooters;
  grid_.SetWorkMode(wmDesign);
  grid_.ClearReport();
  grid_.XMLHeaders = headers;
  grid_.XMLFooters = footers;
  dataLoaded_ = false;
  loaded_ = false;
  grid_.LoadWholeTemplate(text);
  grid_.SetWorkMode(wmWork);
  ApplyConditions();
  loaded_ = true;
}

void TReportForm::ApplyConditions() {
  grid_.Conditions.Clear();
  for (const std::string& c : Conditions) grid_.Conditions.Add(c);
}

std::vector<std::string> TReportForm::DataFileNames() const {
  std::vector<std::string> names;
  for (const std::string& n : DataFiles) {
    if (!n.empty()) names.push_back(n);
  }
  if (names.empty()) grid_.FormFileNames("", ".vrk", names);
  return names;
}

std::string TReportForm::DataAddress(const std::string& name) const {
  if (DataPlace.empty()) return name;
  const char last = DataPlace.back();
  return (last == '/' || last == '\\') ? DataPlace + name : DataPlace + "/" + name;
}

std::string TReportForm::SaveTarget() const {
  const std::vector<std::string> names = DataFileNames();
  return names.empty() ? std::string() : DataAddress(names.back());
}

void TReportForm::LoadData() {
  TBusyScope busy(busy_);
  widget_->EndEdit();
  if (dataLoaded_) {
    TUndoSuspension quiet(grid_);
    grid_.ClearData("*", "*", "*", 0);
  }
  ApplyConditions();
  SetStatus("Загрузка справочников");
  grid_.LoadDictionaries();
  grid_.SetCloneFilter(cloneFilter_);
  SetStatus("Загрузка данных, Подождите");
  try {
    LoadDataFiles();
  } catch (const std::exception& e) {
    ShowError(e.what());
    throw;
  }
  grid_.SetCloneFilter(cloneFilter_);
  dataLoaded_ = true;
  // What is shown now is what the files hold: nothing is unsaved, except a
  // new clone that has not been saved yet.
  floor_ = grid_.UndoPosition();
  SetSaveEnabled(saveForced_);
  SetStatus("Данные загружены");
  widget_->Relayout();
}

void TReportForm::LoadDataFiles() {
  readFiles_.clear();
  for (const std::string& name : DataFileNames()) {
    const std::string address = DataAddress(name);
    if (!IsUrl(address)) {
      // Taken before reading: a change made while the file is read shows
      // as a change later, never the other way round.
      readFiles_[address] = TDataFileIdentity::OfLocalFile(address);
      grid_.LoadDataFile(address, Reverse);
      continue;
    }
    std::optional<std::string> bytes = ReadUrlIfExists(address);
    readFiles_[address] = TDataFileIdentity::OfContent(bytes);
    if (!bytes) continue;  // no such file: nothing to read
    TStringStream content(std::move(*bytes));
    grid_.LoadData(content, Reverse);
  }
  WatchDataFiles();
}

void TReportForm::WatchDataFiles() {
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  QStringList paths;
  for (const auto& [address, identity] : readFiles_) {
    if (IsUrl(address)) continue;
    // A safe save replaces the file by a rename, which ends a watch on the
    // file itself: its folder is watched as well, and while the folder is
    // still to be made, the nearest folder above it that exists.
    paths << QString::fromStdString(address);
    std::filesystem::path folder = std::filesystem::absolute(address).parent_path();
    std::error_code ec;
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec) && folder != folder.root_path()) {
      folder = folder.parent_path();
    }
    paths << QString::fromStdString(folder.string());
  }
  paths.removeDuplicates();
  for (const QString& path : paths) {
    if (QFileInfo::exists(path)) watcher_.addPath(path);
  }
}

void TReportForm::CheckDataFilesOnDisk() {
  if (!dataLoaded_ || !isVisible() || closing_) return;
  if (busy_ || saving_) {
    diskCheck_.start();  // after the work under way
    return;
  }
  bool changed = false;
  for (const auto& [address, identity] : readFiles_) {
    if (!IsUrl(address) && LocalFileChanged(address, identity)) changed = true;
  }
  WatchDataFiles();  // a replaced file is watched again
  if (!changed) return;
  if (!IsSaved() || widget_->Editor()) {
    SetStatus("Файл данных изменен другой программой; при сохранении программа спросит, что делать");
    return;
  }
  try {
    LoadData();
  } catch (const std::exception&) {
    return;  // told to the user by LoadData
  }
  SetStatus("Файл данных изменен другой программой: данные загружены заново " + Now());
}

bool TReportForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) diskCheck_.start();
  return QMainWindow::event(event);
}

MsgResult TReportForm::AskAboutChangedFile(const std::string& target) {
  MessageBoxRequest box;
  box.text = "Файл изменен другой программой после того, как он был открыт в этом окне:\n" + AddressWithoutPassword(target) +
             "\n\nЗагрузить файл заново? Изменения, сделанные в окне, будут потеряны.\n"
             "Записать поверх? Изменения другой программы будут потеряны.";
  box.caption = windowTitle().toStdString();
  box.buttons = MsgButtons::YesNoCancel;
  box.buttonCaptions = {"Загрузить заново", "Записать поверх", "Отмена"};
  box.defaultButton = 2;
  box.icon = MsgIcon::Warning;
  return Ui().MessageBox(box);
}

// ---- saving

TReportForm::TSaveResult TReportForm::Save(TChangedFile changed) {
  const std::string target = SaveTarget();
  if (target.empty()) throw std::runtime_error("Не задано имя файла данных");
  widget_->EndEdit();
  const auto known = readFiles_.find(target);
  // What decides whether the file may be written over: nothing known (the
  // window read no such file) counts as a missing file.
  const TDataFileIdentity before = known != readFiles_.end() ? known->second : TDataFileIdentity{};
  // A URL: the file's other forms stay, as the grid keeps what it does not
  // show when it is given the old content; that old content also tells
  // whether someone else wrote the file since.
  std::optional<std::string> old;
  bool changedOnDisk = false;
  if (IsUrl(target)) {
    old = ReadUrlIfExists(target);
    changedOnDisk = !TDataFileIdentity::OfContent(old).SameContent(before);
  } else {
    changedOnDisk = LocalFileChanged(target, before);
  }
  if (changedOnDisk) {
    if (changed == TChangedFile::Skip) return TSaveResult::Skipped;
    const MsgResult answer = AskAboutChangedFile(target);
    if (answer == MsgResult::Yes) {
      LoadData();
      return TSaveResult::Reloaded;
    }
    if (answer != MsgResult::No) return TSaveResult::Cancelled;
  }
  std::string written;
  if (!IsUrl(target)) {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    SaveRepDataFile(target, [&](TStream* existing) {
      written = grid_.SaveData(existing, saveFormId_, Reverse);
      return written;
    });
    TDataFileIdentity now = TDataFileIdentity::OfContent(written);
    now.mtimeNs = TDataFileIdentity::OfLocalFile(target).mtimeNs;
    readFiles_[target] = now;
    WatchDataFiles();
    return TSaveResult::Written;
  }
  std::unique_ptr<TStringStream> existing;
  if (old) existing = std::make_unique<TStringStream>(std::move(*old));
  written = grid_.SaveData(existing.get(), {}, Reverse);
  TStreamPtr output = OpenWriteStreamOrThrow(target);
  output->WriteString(written);
  output->Finish();
  readFiles_[target] = TDataFileIdentity::OfContent(written);
  return TSaveResult::Written;
}

bool TReportForm::SaveCommand() {
  if (!editing_) return true;
  if (saving_) return false;
  TBusyScope busy(busy_);
  saving_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{saving_};
  if (Command(TCommand::AutoSort)->isChecked()) grid_.AutoSort();
  switch (Save()) {
    case TSaveResult::Written: break;
    case TSaveResult::Reloaded:
      SetStatus("Данные загружены заново из файла, измененного другой программой " + Now());
      return true;
    case TSaveResult::Cancelled:
    case TSaveResult::Skipped:
      SetStatus("Не сохранено: файл данных изменен другой программой");
      return false;
  }
  saveForced_ = false;
  floor_ = grid_.UndoPosition();
  SetSaveEnabled(false);
  if (OnAfterSave) OnAfterSave(false);
  SetStatus("Сохранено " + Now());
  return true;
}

void TReportForm::AutosaveTick() {
  if (IsSaved() || saving_ || !editing_ || grid_.ReadOnly) return;
  autosave_.stop();
  saving_ = true;
  struct TResume {
    TReportForm& form;
    ~TResume() {
      form.saving_ = false;
      form.autosave_.start();
    }
  } resume{*this};
  if (Save(TChangedFile::Skip) == TSaveResult::Skipped) {
    // Someone else changed the file: the window keeps its changes and the
    // file stays as they left it until the user decides on the next save.
    SetStatus("Автосохранение пропущено: файл данных изменен другой программой " + Now());
    return;
  }
  saveForced_ = false;
  floor_ = grid_.UndoPosition();
  SetSaveEnabled(false);
  if (OnAfterSave) OnAfterSave(true);
  SetStatus("Сохранено автоматически " + Now());
}

void TReportForm::SetSaveEnabled(bool on) {
  Command(TCommand::Save)->setEnabled(on && editing_);
  Command(TCommand::Undo)->setEnabled(grid_.UndoPosition() > floor_);
}

void TReportForm::DataChanged() {
  SetSaveEnabled(grid_.UndoPosition() > floor_ || saveForced_);
}

void TReportForm::Undo() {
  if (grid_.UndoPosition() <= floor_) return;
  widget_->Undo();
  DataChanged();
}

void TReportForm::DefaultSort() {
  widget_->EndEdit();
  grid_.AutoSort();
  SetSaveEnabled(true);
}

void TReportForm::ShowError(const std::string& text) {
  MessageBoxRequest box;
  box.text = text;
  box.caption = windowTitle().toStdString();
  box.icon = MsgIcon::Error;
  Ui().MessageBox(box);
}

bool TReportForm::IsSaved() { return !Command(TCommand::Save)->isEnabled(); }

std::string TReportForm::ReportCaption() { return windowTitle().toStdString(); }

// ---- closing

bool TReportForm::CloseQuery() {
  if (IsSaved()) return true;
  const MsgResult answer = AskToSaveChanges();
  if (answer == MsgResult::Cancel) return false;
  if (answer == MsgResult::Yes) {
    if (!SaveCommand()) return false;
  } else {
    saveForced_ = false;
    floor_ = grid_.UndoPosition();
    SetSaveEnabled(false);
  }
  return true;
}

bool TReportForm::CloseReport(bool discard) {
  // A window that is not open (never shown, or closed before) has nothing
  // to save and must not run its close callback again.
  if (!isVisible()) return true;
  if (!IsSaved()) {
    if (discard) {
      saveForced_ = false;
      floor_ = grid_.UndoPosition();
      SetSaveEnabled(false);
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
  return close();
}

void TReportForm::closeEvent(QCloseEvent* event) {
  // A window that is not open closes without question or callback.
  if (!isVisible()) {
    event->accept();
    return;
  }
  bool close = false;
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
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{closing_};
  widget_->EndEdit();
  if (OnClose) OnClose();
  widget_->MoveTo(1, 1);
  WriteSettings();
  autosave_.stop();
  event->accept();
}

// ---- settings

namespace {
constexpr std::string_view kFormKey = "Software\\Tarmilon\\VexaBrowser\\RepForm";

std::optional<bool> ReadFlag(std::string_view name) {
  const std::optional<std::string> v = TSettingsStore::Default().Read(SettingsScope::User, kFormKey, name);
  if (!v) return std::nullopt;
  return *v == "1" || *v == "True" || *v == "true";
}

// Writes a value only when it changed: every write replaces the settings
// file on disk, and closing a window should not do that twenty times over.
void WriteValue(std::string_view name, const std::string& value) {
  TSettingsStore& store = TSettingsStore::Default();
  if (store.Read(SettingsScope::User, kFormKey, name) == value) return;
  store.Write(SettingsScope::User, kFormKey, name, value);
}

void WriteFlag(std::string_view name, bool on) { WriteValue(name, on ? "1" : "0"); }

// Checked menu items kept between sessions, by their value names.
const std::vector<std::pair<const char*, TReportForm::TCommand>>& PersistedItems() {
  using C = TReportForm::TCommand;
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
  };
  return items;
}
}  // namespace

void TReportForm::ReadSettings() {
  for (const auto& [name, id] : PersistedItems()) {
    if (std::optional<bool> on = ReadFlag(name)) Command(id)->setChecked(*on);
  }
  if (std::optional<bool> on = ReadFlag("TopPanel.Visible")) toolbar_->setVisible(*on);
  TSettingsStore& store = TSettingsStore::Default();
  if (auto v = store.Read(SettingsScope::User, kFormKey, "AutosaveTimer.Interval")) {
    if (std::optional<int> ms = ParseInt(*v); ms && *ms >= 1000) autosave_.setInterval(*ms);
  }
  if (std::optional<bool> on = ReadFlag("AutosaveTimer.Enabled")) {
    if (*on) autosave_.start(); else autosave_.stop();
  }
  UpdateOptions();
}

void TReportForm::WriteSettings() {
  for (const auto& [name, id] : PersistedItems()) WriteFlag(name, Command(id)->isChecked());
  WriteFlag("TopPanel.Visible", !toolbar_->isHidden());
  WriteValue("AutosaveTimer.Interval", std::to_string(autosave_.interval()));
  WriteFlag("AutosaveTimer.Enabled", autosave_.isActive());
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
  const int fd = CreateTempFile("VexaExcel", ".xls", O_WRONLY, 0600, path);
  if (fd < 0) throw std::runtime_error("Не удалось создать временный файл для экспорта");
  ::close(fd);
  try {
    excel_.ExportGrid(path, saveFormId_.empty() ? grid_.DefaultForm() : saveFormId_, &grid_, true,
                      Command(TCommand::Background)->isChecked());
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  lastExcel_ = path;
  return path;
}

void TReportForm::ExportCommand() {
  const std::string path = ExportToTemporaryFile();
  ShowFile(path, {}, false);
}

void TReportForm::ExportReport() {
  // An open window exports what it shows: reading the form again would
  // throw away the user's unsaved changes.
  if (isVisible()) {
    ExportCommand();
    return;
  }
  const std::string address = TemplateAddress(TemplatePlace, TemplateName);
  TStreamPtr input = OpenReadStreamOrThrow(address);
  TStringStream text(input->ReadAll());
  LoadTemplate(text);
  LoadData();
  ExportCommand();
}

void TReportForm::BatchExport(const std::string& templateFile, const std::string& dataFiles,
                              const std::string& excelFile, const std::string& sheetName) {
  TStreamPtr input = OpenReadStreamOrThrow(TemplateAddress(TemplatePlace, templateFile));
  TStringStream text(input->ReadAll());
  TFastRepGrid grid;
  grid.XMLHeaders = grid_.XMLHeaders;
  grid.DefaultPeriod = grid_.DefaultPeriod;
  grid.OnLoadDictionary = grid_.OnLoadDictionary;
  grid.LoadWholeTemplate(text);
  grid.SetWorkMode(wmWork);
  for (const std::string& c : Conditions) grid.Conditions.Add(c);
  grid.LoadDictionaries();
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= dataFiles.size()) {
    const size_t comma = dataFiles.find(',', start);
    const std::string name = dataFiles.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!name.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (names.empty()) grid.FormFileNames("", ".vrk", names);
  for (const std::string& name : names) {
    const std::string address = DataAddress(name);
    if (!IsUrl(address)) {
      grid.LoadDataFile(address, Reverse);
    } else if (std::optional<std::string> bytes = ReadUrlIfExists(address)) {
      TStringStream content(std::move(*bytes));
      grid.LoadData(content, Reverse);
    }
  }
  const std::string sheet = sheetName.empty() ? grid.DefaultForm() : sheetName;
  excel_.ExportGrid(excelFile, sheet, &grid, !excelFile.empty(), Command(TCommand::Background)->isChecked());
}

}  // namespace vexa
