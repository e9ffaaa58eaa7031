// The main window: the start page, no menu bar, the close check over report
// windows, hidden program instances and the update checker.
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <signal.h>

#include "base/report_window.h"
#include "base/settings.h"
#include "shell/BrowUnit.h"
#include "shell/RepVersions.h"

namespace vexa {

namespace {

TMainVexaBrowserForm* g_main = nullptr;

}  // namespace

TMainVexaBrowserForm* TMainVexaBrowserForm::Instance() { return g_main; }

TMainVexaBrowserForm::TMainVexaBrowserForm(const QString& startAddress, bool hidden)
    : TVexaBrowserForm(nullptr, false), StartAddress(startAddress), hidden_(hidden) {
  g_main = this;
  setWindowTitle(QStringLiteral("MainVexaBrowserForm"));
  RepVersions = new TRepVersions(this);
  RepVersions->TestEachTime = false;
  RepVersions->Active = false;
  RepVersions->ChoosedExtension = QStringLiteral("exe");
  RepVersions->OnNeedClose = [this] { close(); };
}

TMainVexaBrowserForm::~TMainVexaBrowserForm() {
  for (qint64 pid : HiddenChildren) ::kill(static_cast<pid_t>(pid), SIGTERM);  // errors ignored
  if (g_main == this) g_main = nullptr;
}

void TMainVexaBrowserForm::Start() {
  PlacementKey = PlacementKeyFor(StartAddress);
  RestorePlacement();
  TSettingsStore& store = TSettingsStore::Default();
  const std::string key = PlacementKey.toStdString();
  if (auto v = store.Read(SettingsScope::User, key, "CheckUpdates")) {
    RepVersions->TestEachTime = *v == "1" || *v == "True" || *v == "true";
  }
  if (auto v = store.Read(SettingsScope::User, key, "DownloadExt")) {
    RepVersions->ChoosedExtension = QString::fromStdString(*v);
  }
  // The start page loads before the window decides to show itself.
  Navigate(StartAddress);
  if (!hidden_) show();
  RepVersions->StartAutomaticCheck();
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
  const std::string key = PlacementKey.toStdString();
  store.Write(SettingsScope::User, key, "CheckUpdates", RepVersions->TestEachTime ? "1" : "0");
  store.Write(SettingsScope::User, key, "DownloadExt", RepVersions->ChoosedExtension.toStdString());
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
