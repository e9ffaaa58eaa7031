#pragma once
// The browser control of every window: a web view whose page answers the
// page's message boxes, new-window requests and context menus through the
// owner's handlers, carries the page bridge on its web channel, and wraps the
// commands the windows use (print, preview, page set-up, find, copy, paste,
// select all, zoom, font size).
//
// Host flags of the platform's control have no counterpart in the engine;
// they are kept as data (UserInterfaceOptions, HostFlags) for scripts and
// tests. Threads: the user-interface thread only.

#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

#include "base/ui_services.h"
#include "frame/automation.h"

class QWebChannel;
class QPrinter;
class QWebEngineProfile;

namespace vexa {

class PageBridge;

enum TUserInterfaceOption : uint32_t {
  DisableTextSelect = 0x1,
  DisableHelpMenu = 0x2,
  DontUse3DBorders = 0x4,
  DontUseScrollBars = 0x8,
  PostponeScriptUntilActive = 0x10,
  ForceOpenNewWindow = 0x20,
  Reserved_OFFSCREEN = 0x40,
  ForceFlatScrollBars = 0x80,
  InsertDivTagOnEditMode = 0x100,
  ActivateUIOnlyOnDocClick = 0x200,
  ConsultBeforeRetrievingBehavior = 0x400,
  CheckFontSupportsCodePage = 0x800,
  DisableSubmitUrlInUTF8 = 0x1000,
  EnableSubmitUrlInUTF8 = 0x2000,
  EnablesFormsAutoComplete = 0x4000,
  ForceSameWindowNavigation = 0x10000,
  EmableImeLocalLanguages = 0x20000,
  EnableThemes = 0x40000,
  DisableThemes = 0x80000,
  DisablePicsRatings = 0x100000,
  DisableFrameSetBorder = 0x200000,
  DisablesAutoNameSpaceCorrection = 0x400000,
  DisableLocalFileAccess = 0x800000,
  DisableUntrustedProtocol = 0x1000000,
  CheckNavigationDelegatedToHost = 0x2000000,
  EnableRedirectNotification = 0x4000000,
  EnableDomWindlessControls = 0x8000000,
  EnableWindowedControls = 0x10000000,
  ForceUserActivationOnActiveXJava = 0x20000000,
};

// Context-menu kinds as the page's element under the mouse gives them.
enum class TContextMenuKind { Default = 0, Image = 1, Control = 2, Table = 3, TextSelect = 4, Anchor = 5 };

class TWebBrowserEx;

class TVexaWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  TVexaWebPage(QWebEngineProfile* profile, TWebBrowserEx* view);

 protected:
  void javaScriptAlert(const QUrl& origin, const QString& text) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& text) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value, QString* result) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  // Refuses what the trust rule forbids (see SecurityManager.h) and logs it.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  // Whether the page is trusted that asks for a navigation: its own address,
  // or, before it has one, the trust of the page that opened its window.
  bool SourceTrusted() const;
  TWebBrowserEx* view_;
  bool openerTrusted_ = true;
};

class TWebBrowserEx : public QWebEngineView {
  Q_OBJECT
 public:
  // `external` is the page's external object, handed to every trusted page.
  TWebBrowserEx(QWidget* parent, ObjectRef external, const QStringList& trustedPrefixes);
  ~TWebBrowserEx() override;

  // Host flags kept as data.
  uint32_t UserInterfaceOptions() const { return options_; }
  void SetUserInterfaceOptions(uint32_t options) { options_ = options; }
  uint32_t HostFlags() const { return options_; }

  // Handlers the owning window installs.
  // A message box of the page: text, buttons; returns the answer.
  std::function<MsgResult(const QString& text, MsgButtons buttons)> OnShowMessage;
  // The page asks for a new window; returns the new window's control.
  std::function<TWebBrowserEx*()> OnNewWindow;
  // A context menu at `pos` (view coordinates); true when handled.
  std::function<bool(TContextMenuKind kind, const QPoint& pos)> OnShowContextMenu;

  PageBridge* Bridge() const { return bridge_; }
  const QStringList& TrustedPrefixes() const { return trustedPrefixes_; }
  QWebEnginePage* Page() const { return page(); }

  // Navigation; an address holding "javascript:" or "jscript:" runs the
  // text after its first ":" in the page instead.
  void Navigate(const QString& address);
  void Refresh() { reload(); }
  void StopLoading() { stop(); }

  // Runs a script in the page and waits for it (events keep running);
  // `wait` false returns at once. Returns the script's value.
  QVariant RunScript(const QString& script, bool wait = true);

  // Commands.
  void Copy() { triggerPageAction(QWebEnginePage::Copy); }
  void Paste() { triggerPageAction(QWebEnginePage::Paste); }
  void SelectAll() { triggerPageAction(QWebEnginePage::SelectAll); }
  void Find();
  // Font size 0..4 (values outside are clamped); 2 is the normal size.
  void SetFontSize(int size);
  int FontSize() const { return fontSize_; }
  // Page zoom in percent, as the document body's CSS zoom.
  void SetZoom(int percent);
  int Zoom() const { return zoom_; }

  // Printing: the layout used by page set-up, print and preview; header and
  // footer texts printed in the margins (codes &w title, &u address, &p page,
  // &P pages, &d date, &t time, &b next part right-aligned or centred, && "&").
  QPageLayout& PrintLayout() { return layout_; }
  QString PrintHeader, PrintFooter;
  bool PageSetupDialog();
  // Prints without a dialog to `printer` (the default printer when null).
  bool PrintPage(QPrinter* printer = nullptr);
  void PrintPreview();
  // Prints the page to a PDF file with the header and footer; for tests and
  // for printing without a printer. Returns false on failure.
  bool PrintToPdfFile(const QString& fileName);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TVexaWebPage;
  QByteArray RenderPdf();
  bool PaintPdf(const QByteArray& pdf, QPrinter* printer);
  uint32_t options_ = EnableDomWindlessControls | EnableWindowedControls;
  QWebChannel* channel_ = nullptr;
  PageBridge* bridge_ = nullptr;
  QStringList trustedPrefixes_;
  int fontSize_ = 2;
  int zoom_ = 100;
  QPageLayout layout_;
};

// Header and footer text with the codes above filled in.
QString ExpandPrintCodes(const QString& text, const QString& title, const QString& address, int page, int pages);

}  // namespace vexa
