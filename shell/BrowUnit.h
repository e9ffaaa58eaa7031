#pragma once
// The program's browser windows: the general window every page runs in
// (TVexaBrowserForm: menu, status bar, title, placement memory, the page's
// context-menu, minimise and close procedures, printing set-up), the main
// window (TMainVexaBrowserForm: no menu bar, the start address, hidden
// program instances, the update checker, the close check over report
// windows), and the ways further windows open: pages' own new windows,
// OpenBrowserWindow (hidden, awaited, modal) and ShowModalBrowserDialog.
//
// Windows live on the user-interface thread. Waiting (for a page to load,
// a window to close) pumps events, so every window's scripts keep running.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "frame/automation.h"
#include "shell/WebBrowserEx.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;

namespace vexa {

class TRepVersions;
class TVexaBrowser;

enum TBrowserWindowFlag : int {
  bwWaitClose = 1,
  bwShow = 2,
  bwStayOnTop = 4,
  bwRememberPlacement = 8,
};

// "Software\Tarmilon\VexaBrowser\" + address with every "\" made "/".
QString PlacementKeyFor(const QString& address);

class TVexaBrowserForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TVexaBrowserForm(QWidget* parent = nullptr);
  ~TVexaBrowserForm() override;

  // State (see the data model of the browser window).
  Ref<TVexaBrowser> ExternalObject;
  std::string DataString;
  QPointer<TWebBrowserEx> Opener;
  bool IsDialog = false;
  Variant DialogArguments;
  bool FixedSize = false;
  bool ScrollBars = true;
  bool FirstDocumentPending = false;
  bool DocumentReady = false;
  QString SavedTitle;
  QString PlacementKey;
  bool Closed = false;
  QString PopupProc;
  QStringList PopupItems;
  QString MinimizeProc;
  QString CloseProc;
  int PrintOrientation = 0;
  double PrintMargins[4] = {10, 5, 5, 5};
  QString PrintHeader, PrintFooter;
  bool PageSetupPending = false;

  TWebBrowserEx* WebBrowser1 = nullptr;
  QMenuBar* Menu = nullptr;
  QWidget* StatusBar1 = nullptr;
  QTimer* MinTimer = nullptr;
  QTimer* ShowModalOverride = nullptr;

  // Every browser window in the order they were created.
  static std::vector<TVexaBrowserForm*> OpenForms();

  // Runs `script` in the current page once it has loaded (waiting with
  // events running). "JavaScript"/"JScript" in any case run and are waited
  // for; "BGSCRIPT" starts the script and returns at once. Other languages
  // fail: the engine runs JavaScript only.
  void ExecuteScript(const QString& script, const QString& language);

  void Navigate(const QString& address);
  void RestorePlacement();
  void SavePlacement();
  // closeWindow of the external object: the window hides instead of being
  // destroyed, its placement is saved, the close procedure still applies,
  // and whoever waits for it gets its data string.
  void CloseWindowFromScript();
  // print of the external object: page set-up filled from the arguments,
  // then printing without a print dialog.
  void PrintFromScript(int orientation, const double margins[4], const QString& header, const QString& footer);
  // The status bar with its two panels; shown for dialogs that ask for it.
  void ShowStatusBar(bool show);
  QLabel* StatusPanel(int index) const;

  // Menu: built-in items by their names (N1 ... miFontSmallest), script
  // items (TVexaMenuItem) added and cleared by pages.
  QAction* MenuItem(const QString& name) const;
  int AddMenuItem(int id, const QString& category, const QString& caption, const QString& url,
                  const QString& script, bool enabled, bool visible, const QString& shortCut,
                  const QString& icon);
  void ClearScriptMenu();
  // A Ctrl key pressed in the page: the menu item with that shortcut is
  // clicked. False when nothing has it (or the window has no menu bar).
  bool HandleCtrlKey(const QKeySequence& key);
  bool HasMenuBar() const { return menuAttached_; }

  // The message rules of page boxes (slow-script and close prompts answered
  // without showing anything).
  MsgResult ShowPageMessage(const QString& text, MsgButtons buttons);
  // The context-menu procedure; true when the menu was handled here.
  bool ShowContextMenu(TContextMenuKind kind, const QPoint& pos);
  // The last context menu shown by the page's procedure (for tests).
  QPointer<QMenu> LastPopup;

 protected:
  // The main window builds without a menu bar.
  TVexaBrowserForm(QWidget* parent, bool attachMenu);
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A window about to close after its close procedure and checks.
  virtual bool CanCloseNow() { return true; }

 private:
  void Build(bool attachMenu);
  void BuildMenu();
  void OnLoadStarted();
  void OnTitleChanged(const QString& title);
  void OnLoadFinished(bool ok);
  void OnWindowOp(const QString& name, const std::vector<Variant>& args);
  void PopupAfterProcedure(const QPoint& pos, const QString& element);
  bool menuAttached_ = true;
  bool hideOnClose_ = false;
  QActionGroup* zoomGroup_ = nullptr;
  QActionGroup* fontGroup_ = nullptr;
  QString pendingPopupTag_;
};

class TMainVexaBrowserForm : public TVexaBrowserForm {
  Q_OBJECT
 public:
  // `startAddress` after the compiled-help rewrite; `hidden`: the program
  // runs without showing a window.
  TMainVexaBrowserForm(const QString& startAddress, bool hidden);
  ~TMainVexaBrowserForm() override;

  static TMainVexaBrowserForm* Instance();

  QString StartAddress;
  std::vector<qint64> HiddenChildren;
  TRepVersions* RepVersions = nullptr;

  // Creation's last steps: placement and update settings from the main
  // key, navigation to the start address; shown unless hidden.
  void Start();
  // The close check over report windows: true when the program may close
  // (every report window then closed, saved or not as the user chose).
  bool MainCloseCheck();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SaveMainSettings();
  bool hidden_ = false;
};

// Opens a browser window on `address` (see TBrowserWindowFlag). Returns the
// window's final data string with bwWaitClose, else "".
std::string OpenBrowserWindow(const QString& address, const std::string& data, int flags, TWebBrowserEx* opener);

// The modal page dialog: returns the page's window.returnValue when the
// dialog closes, the integer 0 when it has none.
Variant ShowModalBrowserDialog(const QString& address, const Variant& arguments, const QString& features,
                               TWebBrowserEx* opener);

// The window a browser control belongs to.
TVexaBrowserForm* FormOf(QWidget* widget);

// True once the program started closing (the main window closed): waits end.
bool ApplicationTerminating();
// Marks the program as closing; the main window does it when it closes.
void MarkApplicationTerminating();

}  // namespace vexa
