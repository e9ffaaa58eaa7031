/*
 * Builds the automation object that a page of one browser window reaches as its external object,
 * binding its named members in groups from the constructor. Members that act on the window go
 * through FormOrThrow, which throws once the QPointer to the form has been cleared. Members that
 * act on the whole program go through the main form's static instance and do nothing when it is
 * absent. Closing and restarting share one replaceable timer parented to the application, and
 * every window's object draws from the same process-wide generator counter.
 */
#include "shell/VexaBrowserExt.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

#include "base/ui_services.h"
#include "frame/object_factory.h"
#include "shell/BrowUnit.h"

namespace vexa {

namespace {

// Post-increment: the first call after start or after ResetGenerator returns 0, the next returns
// 1, and so on.
int32_t g_generator = 0;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

int32_t TVexaBrowser::NextGenerator() { return g_generator++; }
void TVexaBrowser::ResetGenerator() { g_generator = 0; }

// The timer is parented to the application, not to this object, so it has to be deleted here; when
// the QPointer is cleared this deletes null, which does nothing.
TVexaBrowser::~TVexaBrowser() { delete delayTimer_.data(); }

TVexaBrowserForm& TVexaBrowser::FormOrThrow() const {
  // The QPointer clears when the window is destroyed, so a member called on a closed window throws
  // instead of using a dead form.
  if (!form_) throw std::runtime_error("Окно браузера уже закрыто");
  return *form_;
}

void TVexaBrowser::StartDelayTimer(int32_t delaySeconds, bool restart) {
  // The timer keeps running: a refused close is tried again after the same
  // delay. A restart starts the new instance only once the program really
  // closes, so a refused close never piles up instances.
  delete delayTimer_.data();
  auto* timer = new QTimer(qApp);
  delayTimer_ = timer;
  // The delay is computed in 64 bits and clamped at 0: 2 seconds gives 2001 ms, and -5 gives 0.
  timer->setInterval(static_cast<int>(std::max<int64_t>(0, int64_t{delaySeconds} * 1000 + 1)));
  QObject::connect(timer, &QTimer::timeout, timer, [restart] {
    TMainVexaBrowserForm* main = TMainVexaBrowserForm::Instance();
    if (!main) return;
    // When close() returns false the timer keeps running, so the close is tried again after the
    // same interval. A restart launches the new instance only after a close that succeeded.
    if (main->close() && restart) {
      QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    }
  });
  timer->start();
}

TVexaBrowser::TVexaBrowser(TVexaBrowserForm* form) : AutomationObject("TVexaBrowser"), form_(form) {
  BindServices();
  BindPrinting();
  BindMenusAndProcedures();
  BindWindows();
  BindProgram();
}

// Objects, the clipboard, file dialogs and the program's counter.
void TVexaBrowser::BindServices() {
  Bind("createObject", [](CallArgs& a) { return CreateAutomationObject(a.Str(0)); });
  Bind("isVexaBrowser", [](CallArgs&) { return Variant(int32_t{1}); });
  Bind("generator", [](CallArgs&) { return Variant(NextGenerator()); });
  Bind("saveText", [](CallArgs&) { return Variant(); });
  // Pending events run inside the script call, so other windows, timers and scripts can act before
  // this returns.
  Bind("processMessages", [](CallArgs&) {
    QCoreApplication::processEvents();
    return Variant();
  });
  Bind("getClipboardText", [](CallArgs&) {
    return Variant(QGuiApplication::clipboard()->text().toStdString());
  });
  Bind("selectFile", [](CallArgs& a) {
    FileDialogRequest request;
    request.caption = a.Str(0);
    request.filter = a.Str(1);
    request.fileName = a.Str(2);
    request.save = a.Bool(3);
    const std::optional<std::string> chosen = Ui().FileDialog(request);
    // A cancelled dialog gives an empty string.
    return Variant(chosen.value_or(std::string()));
  });
}

// Printing the window's page.
void TVexaBrowser::BindPrinting() {
  Bind("print", [this](CallArgs& a) {
    TPrintSetup setup;
    setup.orientation = a.Int(0);
    // The arguments are: 0 orientation, 1 to 4 the four margins, 5 header, 6 footer.
    for (int i = 0; i < 4; ++i) setup.margins[i] = a.Int(1 + i);
    setup.header = Q(a.Str(5));
    setup.footer = Q(a.Str(6));
    FormOrThrow().PrintFromScript(setup);
    return Variant();
  });
  Bind("preview", [this](CallArgs&) {
    FormOrThrow().Browser()->PrintPreview();
    return Variant();
  });
  Bind("fixDrawingBug", [this](CallArgs&) {
    FormOrThrow().Browser()->update();
    return Variant();
  });
}

// The window's script menu, context-menu items and the page's procedures.
void TVexaBrowser::BindMenusAndProcedures() {
  Bind("clearMenu", [this](CallArgs&) {
    FormOrThrow().ClearScriptMenu();
    return Variant();
  });
  Bind("AddMenuItem", [this](CallArgs& a) {
    return Variant(FormOrThrow().AddMenuItem(a.Int(0), Q(a.Str(1)), Q(a.Str(2)), Q(a.Str(3)), Q(a.Str(4)),
                                             a.Bool(5), a.Bool(6), Q(a.Str(7)), Q(a.Str(8))));
  });
  Bind("setPopUpProc", [this](CallArgs& a) {
    FormOrThrow().SetPopupProcedure(Q(a.Str(0)));
    return Variant();
  });
  Bind("clearPopUpItems", [this](CallArgs&) {
    FormOrThrow().ClearPopupItems();
    return Variant();
  });
  Bind("addPopUpItem", [this](CallArgs& a) {
    FormOrThrow().AddPopupItem(Q(a.Str(0)));
    return Variant();
  });
  Bind("setMinimizeProc", [this](CallArgs& a) {
    FormOrThrow().SetMinimizeProcedure(Q(a.Str(0)));
    return Variant();
  });
  Bind("setCloseProc", [this](CallArgs& a) {
    FormOrThrow().SetCloseProcedure(Q(a.Str(0)));
    return Variant();
  });
}

// Other windows: finding them, opening them, their data string and state.
void TVexaBrowser::BindWindows() {
  Bind("findWindow", [](CallArgs& a) {
    const QString name = Q(a.Str(0));
    // The first ready form whose window.name equals the argument, ignoring case, wins, and its
    // external object is returned. Forms still loading, or without a browser, are skipped. Null is
    // returned when no form matches.
    for (TVexaBrowserForm* form : TVexaBrowserForm::OpenForms()) {
      if (!form->DocumentReady() || !form->Browser()) continue;
      const QVariant own = form->Browser()->RunScript(QStringLiteral("window.name"));
      if (own.toString().compare(name, Qt::CaseInsensitive) == 0) return Variant(ObjectRef(form->External()));
    }
    return Variant::Null();
  });
  Bind("opener", [this](CallArgs&) {
    // The opener's document cannot cross into this page; its window's
    // external object can, and reaches the opener through executeScript and
    // dataString.
    TVexaBrowserForm* opener = FormOf(FormOrThrow().Opener());
    if (!opener) return Variant::Null();
    return Variant(ObjectRef(opener->External()));
  });
  Bind("executeScript", [this](CallArgs& a) {
    FormOrThrow().ExecuteScript(Q(a.Str(0)), Q(a.Str(1)));
    return Variant();
  });
  Bind("dataString", [this](CallArgs&) { return Variant(FormOrThrow().DataString()); });
  BindPut("dataString", [this](CallArgs& a) {
    FormOrThrow().SetDataString(a.Str(0));
    return Variant();
  });
  Bind("restoreWindow", [this](CallArgs& a) {
    TVexaBrowserForm& form = FormOrThrow();
    const Qt::WindowStates state = form.windowState();
    // True restores only a minimized window. False minimizes only a window that is neither
    // minimized, maximized nor full screen. The result tells the script whether the state changed.
    if (a.Bool(0)) {
      if (!(state & Qt::WindowMinimized)) return Variant(false);
      form.setWindowState(state & ~Qt::WindowMinimized);
      return Variant(true);
    }
    if (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return Variant(false);
    form.setWindowState(state | Qt::WindowMinimized);
    return Variant(true);
  });
  Bind("closeWindow", [this](CallArgs&) {
    FormOrThrow().CloseWindowFromScript();
    return Variant();
  });
  Bind("openHidden", [this](CallArgs& a) {
    OpenBrowserWindow(Q(a.Str(0)), a.Str(1), 0, FormOrThrow().Browser());
    return Variant();
  });
  Bind("showModalDialog", [this](CallArgs& a) {
    // The second argument is passed on as it came, and the dialog's result goes back to the script
    // as it is.
    return ShowModalBrowserDialog(Q(a.Str(0)), a[1], Q(a.Str(2)), FormOrThrow().Browser());
  });
}

// The program as a whole: closing, restarting, new instances, updates.
void TVexaBrowser::BindProgram() {
  Bind("closeBrowser", [this](CallArgs& a) {
    StartDelayTimer(a.Int(0), false);
    return Variant();
  });
  Bind("restartBrowser", [this](CallArgs& a) {
    StartDelayTimer(a.Int(0), true);
    return Variant();
  });
  Bind("canClose", [](CallArgs&) {
    TMainVexaBrowserForm* main = TMainVexaBrowserForm::Instance();
    // Without a main form nothing blocks closing, so the answer is true.
    return Variant(main ? main->MainCloseCheck() : true);
  });
  Bind("run", [](CallArgs& a) {
    // The new instance gets the first argument, plus "HIDDEN" when the second argument is true. A
    // failed start throws to the calling script.
    QStringList args{Q(a.Str(0))};
    if (a.Bool(1)) args << QStringLiteral("HIDDEN");
    qint64 pid = 0;
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args, QString(), &pid)) {
      throw std::runtime_error("Не удалось запустить программу");
    }
    if (a.Bool(1)) {
      // Only a hidden instance is handed to the main form, by its process id.
      if (TMainVexaBrowserForm* main = TMainVexaBrowserForm::Instance()) main->AdoptHiddenInstance(pid);
    }
    return Variant();
  });
  Bind("checkNewVersions", [](CallArgs& a) {
    TMainVexaBrowserForm* main = TMainVexaBrowserForm::Instance();
    if (!main) return Variant();
    TVersionSource source;
    source.currentVersion = Q(a.Str(0));
    source.currentDate = Q(a.Str(1));
    source.listAddress = Q(a.Str(2));
    source.downloadAddress = Q(a.Str(3));
    source.localFileName = Q(a.Str(4));
    // The sixth argument counts as true when it is nonzero.
    main->CheckNewVersions(source, a.Int(5) != 0);
    return Variant();
  });
}

}  // namespace vexa
