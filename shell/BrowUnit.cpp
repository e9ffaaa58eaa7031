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

std::vector<TVexaBrowserForm*>& Forms() {
  static std::vector<TVexaBrowserForm*> forms;
  return forms;
}

std::string U(const QString& s) { return s.toStdString(); }

bool IsJavaScriptLanguage(const QString& language) {
  return language.compare("JavaScript", Qt::CaseInsensitive) == 0 ||
         language.compare("JScript", Qt::CaseInsensitive) == 0 ||
         language.compare("JavaScript1.1", Qt::CaseInsensitive) == 0 || language.isEmpty();
}

}  // namespace

QString PlacementKeyFor(const QString& address) {
  QString path = address;
  path.replace('\\', '/');
  return QString::fromUtf8(kBrowserSettingsKey.data(), static_cast<qsizetype>(kBrowserSettingsKey.size())) + path;
}

TVexaBrowserForm* FormOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* form = qobject_cast<TVexaBrowserForm*>(w)) return form;
  }
  return nullptr;
}

std::vector<TVexaBrowserForm*> TVexaBrowserForm::OpenForms() { return Forms(); }

TVexaBrowserForm::TVexaBrowserForm(QWidget* parent) : QMainWindow(parent) { Build(true); }

TVexaBrowserForm::TVexaBrowserForm(QWidget* parent, bool attachMenu) : QMainWindow(parent) { Build(attachMenu); }

void TVexaBrowserForm::Build(bool attachMenu) {
  Forms().push_back(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Программа подготовки отчетности"));
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  setFont(font);
  resize(800, 600);

  ExternalObject = MakeRef<TVexaBrowser>(this);
  WebBrowser1 = new TWebBrowserEx(this, ObjectRef(ExternalObject), BrowserTrustedPrefixes());
  WebBrowser1->setObjectName("WebBrowser1");
  setCentralWidget(WebBrowser1);

  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  for (int i = 0; i < 2; ++i) {
    auto* panel = new QLabel(status);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setMinimumWidth(50);
    status->addWidget(panel, i == 1 ? 1 : 0);
  }
  setStatusBar(status);
  StatusBar1 = status;
  status->hide();

  menuAttached_ = attachMenu;
  BuildMenu();

  MinTimer = new QTimer(this);
  MinTimer->setInterval(100);
  MinTimer->setSingleShot(false);
  connect(MinTimer, &QTimer::timeout, this, [this] {
    MinTimer->stop();
    if ((windowState() & Qt::WindowMinimized) && !MinimizeProc.isEmpty()) ExecuteScript(MinimizeProc, "JScript");
  });
  ShowModalOverride = new QTimer(this);
  ShowModalOverride->setInterval(1000);
  connect(ShowModalOverride, &QTimer::timeout, this, [this] {
    // Pages may replace window.showModalDialog; the program's dialog comes
    // back every second, as the platform's browser kept it.
    if (DocumentReady) {
      WebBrowser1->RunScript(QStringLiteral(
                                 "if (window.__vexaShowModalDialog) "
                                 "window.showModalDialog = window.__vexaShowModalDialog;"),
                             false);
    }
  });
  ShowModalOverride->start();

  QWebEnginePage* page = WebBrowser1->page();
  connect(page, &QWebEnginePage::loadStarted, this, &TVexaBrowserForm::OnLoadStarted);
  connect(page, &QWebEnginePage::titleChanged, this, &TVexaBrowserForm::OnTitleChanged);
  connect(page, &QWebEnginePage::loadFinished, this, &TVexaBrowserForm::OnLoadFinished);
  connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
    if (QLabel* panel = StatusPanel(1)) panel->setText(url);
  });
  connect(page, &QWebEnginePage::windowCloseRequested, this, [this] { close(); });
  connect(page, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& g) {
    setGeometry(g.x(), g.y(), g.width(), g.height() + (HasMenuBar() ? menuBar()->sizeHint().height() : 0));
  });
  WebBrowser1->OnShowMessage = [this](const QString& text, MsgButtons buttons) {
    return ShowPageMessage(text, buttons);
  };
  WebBrowser1->OnNewWindow = [this]() -> TWebBrowserEx* {
    auto* form = new TVexaBrowserForm();
    form->FirstDocumentPending = true;
    form->Opener = WebBrowser1;
    form->show();
    return form->WebBrowser1;
  };
  WebBrowser1->OnShowContextMenu = [this](TContextMenuKind kind, const QPoint& pos) {
    return ShowContextMenu(kind, pos);
  };
  WebBrowser1->Bridge()->SetWindowOpHandler(
      [this](const QString& name, const std::vector<Variant>& args) { OnWindowOp(name, args); });
  WebBrowser1->Bridge()->SetFlushHandler([this](const QString& tag) {
    if (tag == pendingPopupTag_) pendingPopupTag_.clear();
  });
}

TVexaBrowserForm::~TVexaBrowserForm() {
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // The page goes first: nothing of it may reach a half-destroyed window.
  delete WebBrowser1;
  WebBrowser1 = nullptr;
}

QLabel* TVexaBrowserForm::StatusPanel(int index) const {
  return StatusBar1 ? StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(index)) : nullptr;
}

void TVexaBrowserForm::ShowStatusBar(bool show) { StatusBar1->setVisible(show); }

void TVexaBrowserForm::Navigate(const QString& address) { WebBrowser1->Navigate(address); }

void TVexaBrowserForm::OnLoadStarted() {
  DocumentReady = false;
  SavedTitle = windowTitle();
  // The previous page's procedures and items stop applying here, not when
  // the new page completes: the new page's own requests may arrive before
  // that, and must not be wiped.
  PopupProc.clear();
  MinimizeProc.clear();
  CloseProc.clear();
  PopupItems.clear();
}

void TVexaBrowserForm::OnTitleChanged(const QString& title) {
  if (DocumentReady) {
    SavedTitle = title;
    setWindowTitle(title);
    if (this == TMainVexaBrowserForm::Instance()) qApp->setProperty("applicationTitle", title);
  } else if (!title.isEmpty()) {
    SavedTitle = title;
  }
}

void TVexaBrowserForm::OnLoadFinished(bool) {
  const QString address = WebBrowser1->url().toString();
  PlacementKey = PlacementKeyFor(address);
  if (FirstDocumentPending) RestorePlacement();
  // The engine sets the title from the document itself; a page without one
  // shows its address, which is not what the window should say.
  const QString pageTitle = WebBrowser1->title();
  if (!pageTitle.isEmpty() && pageTitle != WebBrowser1->url().toString(QUrl::RemoveScheme).mid(2) &&
      pageTitle != address) {
    SavedTitle = pageTitle;
  }
  setWindowTitle(SavedTitle);
  if (this == TMainVexaBrowserForm::Instance()) qApp->setProperty("applicationTitle", SavedTitle);
  if (FirstDocumentPending) {
    if (isVisible()) {
      raise();
      activateWindow();
    }
    FirstDocumentPending = false;
  }
  DocumentReady = true;
  if (fontGroup_) {
    const auto actions = fontGroup_->actions();
    for (QAction* a : actions) {
      if (a->data().toInt() == WebBrowser1->FontSize()) a->setChecked(true);
    }
  }
  if (IsDialog) {
    const QJsonValue args = WebBrowser1->Bridge()->Encode(DialogArguments);
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{args}).toJson(QJsonDocument::Compact));
    QString script = QStringLiteral("window.dialogArguments=[];"
                                    "if (window.__vexaDecode) window.dialogArguments = window.__vexaDecode(%1[0]);")
                         .arg(json);
    if (!ScrollBars) {
      script += QStringLiteral("if (document.body) { document.body.style.overflowX='hidden';"
                               " document.body.style.overflowY='hidden'; }");
    }
    WebBrowser1->RunScript(script, false);
  }
}

void TVexaBrowserForm::ExecuteScript(const QString& script, const QString& language) {
  const bool background = language.compare("BGSCRIPT", Qt::CaseInsensitive) == 0;
  if (!background && !IsJavaScriptLanguage(language)) {
    throw std::runtime_error("Язык сценариев не поддерживается: " + U(language));
  }
  QPointer<TVexaBrowserForm> self(this);
  WaitWithEvents([&] { return !self || (DocumentReady && WebBrowser1->page()) || ApplicationTerminating(); });
  if (!self || !DocumentReady) return;
  WebBrowser1->RunScript(script, !background);
}

void TVexaBrowserForm::RestorePlacement() {
  if (PlacementKey.isEmpty()) return;
  ApplyPlacement(*this, ReadWindowPlacement(TSettingsStore::Default(), U(PlacementKey)));
}

void TVexaBrowserForm::SavePlacement() {
  if (PlacementKey.isEmpty()) return;
  WriteWindowPlacement(TSettingsStore::Default(), U(PlacementKey), PlacementOf(*this));
}

void TVexaBrowserForm::CloseWindowFromScript() {
  hideOnClose_ = true;
  SavePlacement();
  close();
  Closed = true;
}

void TVexaBrowserForm::PrintFromScript(int orientation, const double margins[4], const QString& header,
                                       const QString& footer) {
  PrintOrientation = orientation;
  std::copy(margins, margins + 4, PrintMargins);
  PrintHeader = header;
  PrintFooter = footer;
  PageSetupPending = true;
  // The page set-up is filled from the arguments, shown, and printing
  // follows whether it was confirmed or cancelled.
  QPageLayout& layout = WebBrowser1->PrintLayout();
  layout.setOrientation(orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
  layout.setMargins(QMarginsF(margins[0], margins[1], margins[2], margins[3]));
  WebBrowser1->PrintHeader = header;
  WebBrowser1->PrintFooter = footer;
  PageSetupPending = false;
  if (!qEnvironmentVariableIsSet("VEXA_PRINT_WITHOUT_SETUP")) WebBrowser1->PageSetupDialog();
  WebBrowser1->PrintPage();
}

MsgResult TVexaBrowserForm::ShowPageMessage(const QString& text, MsgButtons buttons) {
  if (text.contains(QStringLiteral("работу Internet Explorer")) || text.contains(QStringLiteral("to run slowly"))) {
    return MsgResult::No;
  }
  const QString lower = text.toLower();
  if (lower.contains(QStringLiteral("закрыть")) || lower.contains(QStringLiteral("close"))) return MsgResult::Yes;
  MessageBoxRequest request;
  request.text = U(text);
  request.caption = "*" + U(windowTitle().left(255)) + "*";
  request.buttons = buttons;
  request.icon = buttons == MsgButtons::Ok ? MsgIcon::Warning : MsgIcon::Question;
  return Ui().MessageBox(request);
}

void TVexaBrowserForm::OnWindowOp(const QString& name, const std::vector<Variant>& args) {
  auto arg = [&](size_t i) {
    try {
      return i < args.size() ? args[i].ToInt() : 0;
    } catch (const std::exception&) {
      return 0;
    }
  };
  const int menuHeight = HasMenuBar() && menuBar()->isVisible() ? menuBar()->height() : 0;
  if (name == "moveTo") move(arg(0), arg(1));
  else if (name == "moveBy") move(x() + arg(0), y() + arg(1));
  else if (name == "resizeTo") resize(arg(0), arg(1) + menuHeight);
  else if (name == "resizeBy") resize(width() + arg(0), height() + arg(1));
  else if (name == "close") close();
}

void TVexaBrowserForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) MinTimer->start();
  QMainWindow::changeEvent(event);
}

void TVexaBrowserForm::resizeEvent(QResizeEvent* event) {
  MinTimer->start();
  QMainWindow::resizeEvent(event);
}

void TVexaBrowserForm::closeEvent(QCloseEvent* event) {
  if (!CloseProc.isEmpty()) {
    // The page decides: its procedure runs instead of the close.
    event->ignore();
    const QString proc = CloseProc;
    QPointer<TVexaBrowserForm> self(this);
    RunSoon(this, [self, proc] {
      if (self) self->ExecuteScript(proc, "JScript");
    });
    return;
  }
  if (!CanCloseNow()) {
    event->ignore();
    return;
  }
  SavePlacement();
  if (IsDialog || hideOnClose_) {
    // Whoever waits for this window takes its data and destroys it.
    event->ignore();
    hide();
    Closed = true;
    return;
  }
  event->accept();
}

}  // namespace vexa
