// The main window: the start page, no menu bar, the close check over report
// windows, hidden program instances and the update checker.
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <signal.h>

#include "report/report_window.h"
#include "base/settings.h"
#include "base/ui/window_placement.h"
#include "shell/BrowUnit.h"
#include "shell/RepVersions.h"

namespace vexa {

namespace {

TMainVexaBrowserForm* g_main = nullptr;

}  // namespace

TMainVexaBrowserForm* TMainVexaBrowserForm::Instance() { return g_main; }

TMainVexaBrowserForm::TMainVexaBrowserForm(const QString& startAddress, bool hidden)
    : TVexaBrowserForm(nullptr, false), startAddress_(startAddress), hidden_(hidden) {
  g_main = this;
  setWindowTitle(QStringLiteral("MainVexaBrowserForm"));
  versions_ = new TRepVersions(this);
  versions_->TestEachTime = false;
  versions_->Active = false;
  versions_->ChoosedExtension = QStringLiteral("exe");
  versions_->OnNeedClose = [this] { close(); };
}

TMainVexaBrowserForm::~TMainVexaBrowserForm() {
  for (qint64 pid : hiddenChildren_) ::kill(static_cast<pid_t>(pid), SIGTERM);  // errors ignored
  if (g_main == this) g_main = nullptr;
}

void TMainVexaBrowserForm::Start() {
  // A first start has no placement: the window opens in the middle of the
  // screen, its title bar on it.
  CentreOnScreen(*this);
  RestorePlacementOf(startAddress_);
  TSettingsStore& store = TSettingsStore::Default();
  const std::string key = PlacementKey().toStdString();
  if (auto v = store.Read(SettingsScope::User, key, "CheckUpdates")) {
    versions_->TestEachTime = *v == "1" || *v == "True" || *v == "true";
  }
  if (auto v = store.Read(SettingsScope::User, key, "DownloadExt")) {
    versions_->ChoosedExtension = QString::fromStdString(*v);
  }
  // The start page loads before the window decides to show itself.
  Navigate(startAddress_);
  if (!hidden_) show();
  versions_->StartAutomaticCheck();
}

void TMainVexaBrowserForm::CheckNewVersions(const TVersionSource& source, bool now) {
  TRepVersions& v = *versions_;
  if (!source.currentVersion.isEmpty()) v.CurrentVersion = source.currentVersion;
  if (!source.currentDate.isEmpty()) v.CurrentDate = source.currentDate;
  if (!source.listAddress.isEmpty()) v.URL = source.listAddress;
  if (!source.downloadAddress.isEmpty()) v.DownloadURL = source.downloadAddress;
  if (!source.localFileName.isEmpty()) v.LocalFileName = source.localFileName;
  v.Active = true;
  if (now) v.Check(true);
}

bool TMainVexaBrowserForm::MainCloseCheck() {
  std::vector<IReportWindow*> reports;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* report = dynamic_cast<IReportWindow*>(w)) reports.push_back(report);
  }
  std::vector<std::string> unsaved;
  for (IReportWindow* r : reports) {
    if (!r->IsSaved()) unsaved.push_back(r->ReportCaption());
  }
  bool discard = true;
  if (!unsaved.empty()) {
    const MsgResult answer = AskToSaveChanges(unsaved);
    if (answer == MsgResult::Cancel) return false;
    discard = answer == MsgResult::No;
  }
  // A window whose save fails stays open with its changes, and so does the
  // program: the user has seen the error and decides again.
  bool closed = true;
  for (IReportWindow* r : reports) closed = r->CloseReport(discard) && closed;
  return closed;
}

void TMainVexaBrowserForm::SaveMainSettings() {
  SavePlacement();
  TSettingsStore& store = TSettingsStore::Default();
  const std::string key = PlacementKey().toStdString();
  store.Write(SettingsScope::User, key, "CheckUpdates", versions_->TestEachTime ? "1" : "0");
  store.Write(SettingsScope::User, key, "DownloadExt", versions_->ChoosedExtension.toStdString());
}

void TMainVexaBrowserForm::closeEvent(QCloseEvent* event) {
  if (!MainCloseCheck()) {
    event->ignore();
    return;
  }
  TVexaBrowserForm::closeEvent(event);
  if (!event->isAccepted()) return;
  SaveMainSettings();
  // Closing the main window ends the program, whatever other windows are
  // open; waits in progress end too.
  MarkApplicationTerminating();
  QCoreApplication::exit(0);
}

}  // namespace vexa
