#include "shell/program.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "base/ui/qt_translations.h"
#include "base/ui_services.h"
#include "frame/object_factory.h"
#include "services/vexaFileSystem.h"
#include "shell/BrowUnit.h"
#include "shell/SecurityManager.h"
#include "shell/composition.h"
#include "shell/browser_profile.h"
#include "shell/qt_ui_services.h"
#include "shell/start_address.h"
#include "shell/uAsyncPlugProto.h"
#include "vexa_version.h"

namespace vexa {

int RunBrowserProgram(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const TCommandLine line = ParseCommandLine(args);
  // Modules register before anything else exists.
  RegisterCommandLineModules(line.modules);
  if (line.registrationSwitch) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(VEXA_VERSION));
  // The installed menu entry's name, by which the desktop ties the windows
  // to the entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(VEXA_DESKTOP_ID));
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's dialogs and the web engine's context menu in the user's language.
  InstallQtTranslations(app, QLocale::system(), {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")});
  if (!line.iconFile.empty()) {
    const QIcon icon(QString::fromStdString(line.iconFile));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);  // an unreadable icon is ignored
  }
  QtUiServices ui;
  SetUiServices(&ui);

  // Without an address (started from the menu, where the desktop entry
  // hands over no link) the program opens the demo's start page.
  const bool noAddress = line.startAddress == kNoStartAddress;
  QString start = QString::fromStdString(noAddress ? DefaultStartAddress() : RewriteCompiledHelpAddress(line.startAddress));
  if (line.fromLink && !noAddress) start = LinkStartAddress(start, ConfiguredVexafsHosts());
  SetStartAddressProvider([start] { return start.toStdString(); });
  InitBrowserProfile(start, !line.fromLink || noAddress);
  ComposeProgram();

  int status = 0;
  {
    auto* main = new TMainVexaBrowserForm(start, line.hidden);
    RegisterVexaProtocol(QStringLiteral("vexafs"), VexafsDataCallback, main, BrowserProfile());
    main->Start();
    status = app.exec();
    // Every window goes before the profile its pages belong to.
    for (TVexaBrowserForm* form : TVexaBrowserForm::OpenForms()) delete form;
    QList<QPointer<QWidget>> rest;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->parentWidget()) rest << w;
    }
    for (const QPointer<QWidget>& w : rest) delete w.data();
  }
  UnregisterVexaProtocol();
  ShutdownBrowserProfile();
  ReleaseSharedFileSystem();
  SetUiServices(nullptr);
  return status;
}

}  // namespace vexa
