// Further windows: OpenBrowserWindow and the modal page dialog.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

#include <functional>

#include "base/ui/window_placement.h"
#include "shell/BrowUnit.h"
#include "shell/modal_features.h"
#include "shell/page_bridge.h"
#include "shell/wait_events.h"

namespace vexa {

namespace {

// Set once the program begins to end. From then on every PumpWhile wait stops at once, so no
// nested wait holds the program up.
bool g_terminating = false;

QRect ScreenRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, a 1024 by 768 area at the origin is assumed.
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Waits with events running while `waiting` holds, until the program ends.
void PumpWhile(const std::function<bool()>& waiting) {
  WaitWithEvents([&] { return !waiting() || g_terminating; });
}

}  // namespace

bool ApplicationTerminating() { return g_terminating; }
void MarkApplicationTerminating() { g_terminating = true; }

std::string OpenBrowserWindow(const QString& address, const std::string& data, int flags, TWebBrowserEx* opener) {
  auto* form = new TVexaBrowserForm();
  CentreOnScreen(*form);
  // A remembered placement is restored only for a window that will be shown.
  if ((flags & bwRememberPlacement) && (flags & bwShow)) form->RestorePlacementOf(address);
  if (flags & bwStayOnTop) form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  form->ExpectFirstDocument(opener);
  form->SetDataString(data);
  form->Navigate(address);
  // Without bwWaitClose, the form is left open on its own and an empty string is returned at once.
  if (!(flags & bwWaitClose)) {
    if (flags & bwShow) form->show();
    return std::string();
  }
  QPointer<TVexaBrowserForm> guard(form);
  if (flags & bwShow) {
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    // The wait ends when the form is closed or hidden.
    PumpWhile([&] { return guard && !guard->WasClosed() && guard->isVisible(); });
  } else {
    // A hidden form can only end the wait by closing.
    PumpWhile([&] { return guard && !guard->WasClosed(); });
  }
  // A form deleted during the wait leaves no data to return.
  if (!guard) return std::string();
  std::string result = guard->DataString();
  // The data string is read before the form is deleted.
  delete guard.data();
  return result;
}

Variant ShowModalBrowserDialog(const QString& address, const Variant& arguments, const QString& features,
                               TWebBrowserEx* opener) {
  auto* form = new TVexaBrowserForm();
  const QString openerAddress = opener ? opener->url().toString() : QString();
  // A relative address is resolved against the opener's page address.
  const QString resolved =
      QString::fromStdString(ResolveDialogAddress(address.toStdString(), openerAddress.toStdString()));
  const QRect screen = ScreenRect();
  const TModalFeatures f = ParseModalFeatures(features.toStdString(), screen.width(), screen.height());
  form->MakeDialog(arguments, f.scrollBars);
  form->ExpectFirstDocument(opener);
  form->ShowStatusBar(f.statusBar);
  const TDialogGeometry g = PlaceModalDialog(f, screen.width(), screen.height(), 600, 450);
  form->move(screen.x() + g.left, screen.y() + g.top);
  form->resize(g.width, g.height);
  if (f.fixedSize) form->setFixedSize(g.width, g.height);
  form->Navigate(resolved);
  form->setWindowModality(Qt::ApplicationModal);
  form->show();
  QPointer<TVexaBrowserForm> guard(form);
  PumpWhile([&] { return guard && guard->isVisible(); });
  // The answer stays 0 unless a ready page gives a valid returnValue.
  Variant result(int32_t{0});
  if (guard && guard->DocumentReady()) {
    const QVariant value = guard->Browser()->RunScript(QStringLiteral("window.returnValue"));
    if (value.isValid()) result = VariantFromScriptResult(value);
  }
  delete guard.data();
  return result;
}

}  // namespace vexa
