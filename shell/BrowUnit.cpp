/*
 * Implements the program's browser windows. Build gives each window its external object, browser
 * control, hidden two-panel status bar, menu and two timers, and connects the page's signals and
 * the browser's hooks. A navigation that starts clears the page's procedures and readiness. When
 * loading finishes, the code fixes the placement key, restores placement for a first document,
 * settles the title, marks the window ready and hands dialog arguments to the page. ExecuteScript
 * pumps events until the page is ready. Closing goes through the page's close procedure, then
 * CanCloseNow, then placement saving, and dialogs and script-closed windows hide instead of being
 * destroyed.
 */
#include "shell/BrowUnit.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "base/settings.h"
#include "base/ui/window_placement.h"
#include "shell/VexaBrowserExt.h"
#include "shell/run_soon.h"
#include "shell/wait_events.h"
#include "shell/browser_profile.h"
#include "shell/page_bridge.h"

namespace vexa {

namespace {

// The function-local static exists from first use. It holds raw pointers: each form is added in
// Build and removed in its destructor, so the order is the order of creation.
std::vector<TVexaBrowserForm*>& Forms() {
  static std::vector<TVexaBrowserForm*> forms;
  return forms;
}

std::string U(const QString& s) { return s.toStdString(); }

// Empty counts as JavaScript, and the comparisons ignore case.
bool IsJavaScriptLanguage(const QString& language) {
  return language.compare("JavaScript", Qt::CaseInsensitive) == 0 ||
         language.compare("JScript", Qt::CaseInsensitive) == 0 ||
         language.compare("JavaScript1.1", Qt::CaseInsensitive) == 0 || language.isEmpty();
}

}  // namespace

// For example, "C:\forms\a.htm" becomes the browser settings key followed by "C:/forms/a.htm".
QString PlacementKeyFor(const QString& address) {
  QString path = address;
  path.replace('\\', '/');
  return QString::fromUtf8(kBrowserSettingsKey.data(), static_cast<qsizetype>(kBrowserSettingsKey.size())) + path;
}

// This walks from the widget itself up through its parents. It returns null when the widget is
// null or no ancestor is a form.
TVexaBrowserForm* FormOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* form = qobject_cast<TVexaBrowserForm*>(w)) return form;
  }
  return nullptr;
}

// It returns a copy, so callers can iterate while windows open or close.
std::vector<TVexaBrowserForm*> TVexaBrowserForm::OpenForms() { return Forms(); }

TVexaBrowserForm::TVexaBrowserForm(QWidget* parent) : QMainWindow(parent) { Build(true); }

TVexaBrowserForm::TVexaBrowserForm(QWidget* parent, bool attachMenu) : QMainWindow(parent) { Build(attachMenu); }

// The window registers first. WA_DeleteOnClose makes an accepted close destroy it.
void TVexaBrowserForm::Build(bool attachMenu) {
  Forms().push_back(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Программа подготовки отчетности"));
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  setFont(font);
  resize(800, 600);

  // The external object is made before the browser, because the browser's constructor is given a
  // reference to it.
  external_ = MakeRef<TVexaBrowser>(this);
  browser_ = new TWebBrowserEx(this, ObjectRef(external_), BrowserTrustedPrefixes());
  browser_->setObjectName("WebBrowser1");
  setCentralWidget(browser_);

  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  // Only the second panel stretches, filling the rest of the bar. The panels' names are how
  // StatusPanel finds them.
  for (int i = 0; i < 2; ++i) {
    auto* panel = new QLabel(status);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setMinimumWidth(50);
    status->addWidget(panel, i == 1 ? 1 : 0);
  }
  setStatusBar(status);
  statusBar_ = status;
  status->hide();

  // The flag is set before BuildMenu runs.
  menuAttached_ = attachMenu;
  BuildMenu();

  // Each state or size change restarts the timer, so it fires 100 ms after the last change. The
  // handler stops it, so it acts once, and runs the procedure only if the window is still
  // minimised then.
  minimizeCheck_ = new QTimer(this);
  minimizeCheck_->setInterval(100);
  minimizeCheck_->setSingleShot(false);
  connect(minimizeCheck_, &QTimer::timeout, this, [this] {
    minimizeCheck_->stop();
    if ((windowState() & Qt::WindowMinimized) && !procedures_.minimize.isEmpty()) {
      ExecuteScript(procedures_.minimize, "JScript");
    }
  });
  showModalRestore_ = new QTimer(this);
  showModalRestore_->setInterval(1000);
  connect(showModalRestore_, &QTimer::timeout, this, [this] {
    // Pages may replace window.showModalDialog; the program's dialog comes
    // back every second, as the platform's browser kept it.
    if (documentReady_) {
      browser_->RunScript(QStringLiteral(
                                 "if (window.__vexaShowModalDialog) "
                                 "window.showModalDialog = window.__vexaShowModalDialog;"),
                             false);
    }
  });
  showModalRestore_->start();

  QWebEnginePage* page = browser_->page();
  connect(page, &QWebEnginePage::loadStarted, this, &TVexaBrowserForm::OnLoadStarted);
  connect(page, &QWebEnginePage::titleChanged, this, &TVexaBrowserForm::OnTitleChanged);
  connect(page, &QWebEnginePage::loadFinished, this, &TVexaBrowserForm::OnLoadFinished);
  // A hovered link's address shows in the second panel.
  connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
    if (QLabel* panel = StatusPanel(1)) panel->setText(url);
  });
  connect(page, &QWebEnginePage::windowCloseRequested, this, [this] { close(); });
  connect(page, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& g) {
    // A page's window.moveTo places the window's frame, as move() does;
    // placing the inside there would put the title bar above the screen.
    move(g.topLeft());
    resize(g.width(), g.height() + (HasMenuBar() ? menuBar()->sizeHint().height() : 0));
  });
  browser_->OnShowMessage = [this](const QString& text, MsgButtons buttons) {
    return ShowPageMessage(text, buttons);
  };
  // The page's new window is a parentless form. It expects its first document with this browser as
  // its opener, and is shown before its browser is returned for the page to load into.
  browser_->OnNewWindow = [this]() -> TWebBrowserEx* {
    auto* form = new TVexaBrowserForm();
    form->ExpectFirstDocument(browser_);
    form->show();
    return form->browser_;
  };
  browser_->OnShowContextMenu = [this](TContextMenuKind kind, const QPoint& pos) {
    return ShowContextMenu(kind, pos);
  };
  browser_->Bridge()->SetWindowOpHandler(
      [this](const QString& name, const std::vector<Variant>& args) { OnWindowOp(name, args); });
  // The pending popup tag is cleared only when the flush carries that same tag.
  browser_->Bridge()->SetFlushHandler([this](const QString& tag) {
    if (tag == pendingPopupTag_) pendingPopupTag_.clear();
  });
}

// The window leaves the list first. The browser is deleted explicitly, before QMainWindow's
// destructor deletes the remaining children.
TVexaBrowserForm::~TVexaBrowserForm() {
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // The page goes first: nothing of it may reach a half-destroyed window.
  delete browser_;
  browser_ = nullptr;
}

void TVexaBrowserForm::ExpectFirstDocument(TWebBrowserEx* opener) {
  firstDocumentPending_ = true;
  opener_ = opener;
}

void TVexaBrowserForm::MakeDialog(const Variant& arguments, bool scrollBars) {
  menuBar()->hide();
  isDialog_ = true;
  dialogArguments_ = arguments;
  scrollBars_ = scrollBars;
}

QLabel* TVexaBrowserForm::StatusPanel(int index) const {
  return statusBar_ ? statusBar_->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(index)) : nullptr;
}

// The status bar is stays hidden until this is called with true.
void TVexaBrowserForm::ShowStatusBar(bool show) { statusBar_->setVisible(show); }

void TVexaBrowserForm::Navigate(const QString& address) { browser_->Navigate(address); }

// The title shown now is kept, so OnLoadFinished can fall back to it when the new page has no
// usable title.
void TVexaBrowserForm::OnLoadStarted() {
  documentReady_ = false;
  savedTitle_ = windowTitle();
  // The previous page's procedures and items stop applying here, not when
  // the new page completes: the new page's own requests may arrive before
  // that, and must not be wiped.
  procedures_ = TPageProcedures();
}

// Before the page is ready, a non-empty title is only remembered, and OnLoadFinished applies it.
// Once ready, it shows at once, and for the main window it also becomes the application's title
// property.
void TVexaBrowserForm::OnTitleChanged(const QString& title) {
  if (documentReady_) {
    savedTitle_ = title;
    setWindowTitle(title);
    if (this == TMainVexaBrowserForm::Instance()) qApp->setProperty("applicationTitle", title);
  } else if (!title.isEmpty()) {
    savedTitle_ = title;
  }
}

void TVexaBrowserForm::OnLoadFinished(bool) {
  const QString address = browser_->url().toString();
  placementKey_ = PlacementKeyFor(address);
  if (firstDocumentPending_) RestorePlacement();
  // The engine sets the title from the document itself; a page without one
  // shows its address, which is not what the window should say.
  const QString pageTitle = browser_->title();
  if (!pageTitle.isEmpty() && pageTitle != browser_->url().toString(QUrl::RemoveScheme).mid(2) &&
      pageTitle != address) {
    savedTitle_ = pageTitle;
  }
  setWindowTitle(savedTitle_);
  if (this == TMainVexaBrowserForm::Instance()) qApp->setProperty("applicationTitle", savedTitle_);
  if (firstDocumentPending_) {
    // A hidden window is not raised, so it stays hidden.
    if (isVisible()) {
      raise();
      activateWindow();
    }
    firstDocumentPending_ = false;
  }
  documentReady_ = true;
  // This checks the font menu item whose data equals the browser's current font size.
  if (fontGroup_) {
    const auto actions = fontGroup_->actions();
    for (QAction* a : actions) {
      if (a->data().toInt() == browser_->FontSize()) a->setChecked(true);
    }
  }
  if (isDialog_) {
    // The value is wrapped in a one-element array so it forms a JSON document. The page decodes it
    // only if its helper exists; otherwise dialogArguments stays an empty array.
    const QJsonValue args = browser_->Bridge()->Encode(dialogArguments_);
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{args}).toJson(QJsonDocument::Compact));
    QString script = QStringLiteral("window.dialogArguments=[];"
                                    "if (window.__vexaDecode) window.dialogArguments = window.__vexaDecode(%1[0]);")
                         .arg(json);
    if (!scrollBars_) {
      script += QStringLiteral("if (document.body) { document.body.style.overflowX='hidden';"
                               " document.body.style.overflowY='hidden'; }");
    }
    browser_->RunScript(script, false);
  }
}

void TVexaBrowserForm::ExecuteScript(const QString& script, const QString& language) {
  const bool background = language.compare("BGSCRIPT", Qt::CaseInsensitive) == 0;
  if (!background && !IsJavaScriptLanguage(language)) {
    throw std::runtime_error("Язык сценариев не поддерживается: " + U(language));
  }
  // The guard is needed because pumping events may destroy the window. The wait then ends, just as
  // it does when the program terminates; if the page is still not ready, the script does not run.
  QPointer<TVexaBrowserForm> self(this);
  WaitWithEvents([&] { return !self || (documentReady_ && browser_->page()) || ApplicationTerminating(); });
  if (!self || !documentReady_) return;
  // The second argument is true for JavaScript and false for BGSCRIPT, which starts the script and
  // returns at once.
  browser_->RunScript(script, !background);
}

void TVexaBrowserForm::RestorePlacementOf(const QString& address) {
  placementKey_ = PlacementKeyFor(address);
  RestorePlacement();
}

void TVexaBrowserForm::RestorePlacement() {
  // A window with no placement key yet restores nothing; SavePlacement below saves nothing in the
  // same case.
  if (placementKey_.isEmpty()) return;
  ApplyPlacement(*this, ReadWindowPlacement(TSettingsStore::Default(), U(placementKey_)));
}

void TVexaBrowserForm::SavePlacement() {
  if (placementKey_.isEmpty()) return;
  WriteWindowPlacement(TSettingsStore::Default(), U(placementKey_), PlacementOf(*this));
}

void TVexaBrowserForm::CloseWindowFromScript() {
  // The flag is set before close() so that closeEvent takes the hide path instead of destroying
  // the window.
  hideOnClose_ = true;
  SavePlacement();
  close();
  closed_ = true;
}

void TVexaBrowserForm::PrintFromScript(const TPrintSetup& setup) {
  // The page set-up is filled from the arguments, shown, and printing
  // follows whether it was confirmed or cancelled.
  QPageLayout& layout = browser_->PrintLayout();
  // Any non-zero orientation means landscape. The margins go in left, top, right, bottom order.
  layout.setOrientation(setup.orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
  layout.setMargins(QMarginsF(setup.margins[0], setup.margins[1], setup.margins[2], setup.margins[3]));
  browser_->PrintHeader = setup.header;
  browser_->PrintFooter = setup.footer;
  // When VEXA_PRINT_WITHOUT_SETUP is set, the set-up dialog is skipped and printing goes ahead
  // directly.
  if (!qEnvironmentVariableIsSet("VEXA_PRINT_WITHOUT_SETUP")) browser_->PageSetupDialog();
  browser_->PrintPage();
}

MsgResult TVexaBrowserForm::ShowPageMessage(const QString& text, MsgButtons buttons) {
  // Slow-script prompts are answered No without being shown. Any text containing "закрыть" or
  // "close" in any letter case gets Yes, also unseen.
  if (text.contains(QStringLiteral("работу Internet Explorer")) || text.contains(QStringLiteral("to run slowly"))) {
    return MsgResult::No;
  }
  const QString lower = text.toLower();
  if (lower.contains(QStringLiteral("закрыть")) || lower.contains(QStringLiteral("close"))) return MsgResult::Yes;
  MessageBoxRequest request;
  request.text = U(text);
  // The caption is the window title, cut to 255 characters and put between asterisks. Ok-only
  // boxes get the warning icon, and all others get the question icon.
  request.caption = "*" + U(windowTitle().left(255)) + "*";
  request.buttons = buttons;
  request.icon = buttons == MsgButtons::Ok ? MsgIcon::Warning : MsgIcon::Question;
  return Ui().MessageBox(request);
}

void TVexaBrowserForm::OnWindowOp(const QString& name, const std::vector<Variant>& args) {
  // A missing argument, or one that fails to convert, counts as 0.
  auto arg = [&](size_t i) {
    try {
      return i < args.size() ? args[i].ToInt() : 0;
    } catch (const std::exception&) {
      return 0;
    }
  };
  // resizeTo adds the visible menu bar's height, so the page area gets the requested height. The
  // other operations work on the frame as it is, and unknown names are ignored.
  const int menuHeight = HasMenuBar() && menuBar()->isVisible() ? menuBar()->height() : 0;
  if (name == "moveTo") move(arg(0), arg(1));
  else if (name == "moveBy") move(x() + arg(0), y() + arg(1));
  else if (name == "resizeTo") resize(arg(0), arg(1) + menuHeight);
  else if (name == "resizeBy") resize(width() + arg(0), height() + arg(1));
  else if (name == "close") close();
}

void TVexaBrowserForm::changeEvent(QEvent* event) {
  // A state change restarts the minimise check; resizeEvent below does the same.
  if (event->type() == QEvent::WindowStateChange) minimizeCheck_->start();
  QMainWindow::changeEvent(event);
}

void TVexaBrowserForm::resizeEvent(QResizeEvent* event) {
  minimizeCheck_->start();
  QMainWindow::resizeEvent(event);
}

void TVexaBrowserForm::closeEvent(QCloseEvent* event) {
  // The procedure runs later through RunSoon, not inside the close event. The guarded pointer
  // skips it if the window is gone by then.
  if (!procedures_.close.isEmpty()) {
    // The page decides: its procedure runs instead of the close.
    event->ignore();
    const QString proc = procedures_.close;
    QPointer<TVexaBrowserForm> self(this);
    RunSoon(this, [self, proc] {
      if (self) self->ExecuteScript(proc, "JScript");
    });
    return;
  }
  // A subclass's check can keep the window open; the placement is then left unsaved.
  if (!CanCloseNow()) {
    event->ignore();
    return;
  }
  SavePlacement();
  // Dialogs and script-closed windows are hidden and marked closed. The event is ignored, so
  // WA_DeleteOnClose does not destroy them.
  if (isDialog_ || hideOnClose_) {
    // Whoever waits for this window takes its data and destroys it.
    event->ignore();
    hide();
    closed_ = true;
    return;
  }
  event->accept();
}

}  // namespace vexa
