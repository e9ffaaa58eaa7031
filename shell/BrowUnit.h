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
#include <utility>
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

// The page's print set-up, as print() of the external object gives it:
// orientation 0 portrait, otherwise landscape; margins in millimetres
// (left, top, right, bottom); header and footer lines with their codes.
struct TPrintSetup {
  int orientation = 0;
  double margins[4] = {10, 5, 5, 5};
  QString header, footer;
};

// The procedures the current page named through the external object, by
// their function names, and the items of its context menu. They apply to
// one page: a navigation that starts clears them.
struct TPageProcedures {
  QString popup;           // fills the context menu and answers its items
  QStringList popupItems;  // the context menu's items ("-" a separator)
  QString minimize;        // runs once the window was minimised
  QString close;           // runs instead of closing the window
};

// What a page tells the update checker (checkNewVersions of the external
// object); an empty part leaves the checker's own value.
struct TVersionSource {
  QString currentVersion, currentDate, listAddress, downloadAddress, localFileName;
};

class TVexaBrowserForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TVexaBrowserForm(QWidget* parent = nullptr);
  ~TVexaBrowserForm() override;

  // Every browser window in the order they were created.
  static std::vector<TVexaBrowserForm*> OpenForms();

  // The window's browser control, and the external object its trusted pages
  // get as window.external.
  TWebBrowserEx* Browser() const { return browser_; }
  const Ref<TVexaBrowser>& External() const { return external_; }

  // Opening. The window was just opened on the document it is about to
  // load: once that document has loaded, the placement saved for its
  // address comes back and the window is brought to the front. `opener` is
  // the browser that asked for the window (external.opener), none when the
  // program opened it.
  void ExpectFirstDocument(TWebBrowserEx* opener = nullptr);
  TWebBrowserEx* Opener() const { return opener_; }
  // Makes the window a modal page dialog: no menu bar, `arguments` given to
  // each of its pages as window.dialogArguments, the page's scroll bars
  // hidden unless `scrollBars`. The window then hides instead of closing,
  // for the one who waits to take its return value and destroy it.
  void MakeDialog(const Variant& arguments, bool scrollBars);
  bool IsDialog() const { return isDialog_; }

  // True from the moment the current page has loaded until the next
  // navigation starts.
  bool DocumentReady() const { return documentReady_; }
  // True once a window that outlives its closing (a dialog, a window closed
  // by its page's closeWindow) was closed: it is hidden, and whoever waits
  // for it takes its data string and destroys it.
  bool WasClosed() const { return closed_; }
  // The data string the window exchanges with its page (external.dataString)
  // and gives back to whoever waits for it (OpenBrowserWindow).
  const std::string& DataString() const { return dataString_; }
  void SetDataString(std::string data) { dataString_ = std::move(data); }

  // Runs `script` in the current page once it has loaded (waiting with
  // events running). "JavaScript"/"JScript" in any case run and are waited
  // for; "BGSCRIPT" starts the script and returns at once. Other languages
  // fail: the engine runs JavaScript only.
  void ExecuteScript(const QString& script, const QString& language);

  void Navigate(const QString& address);
  // The window's placement is remembered under the key of `address` from
  // now on (until a page loads and its own address decides), and what was
  // saved there is applied.
  void RestorePlacementOf(const QString& address);
  void RestorePlacement();
  void SavePlacement();
  // closeWindow of the external object: the window hides instead of being
  // destroyed, its placement is saved, the close procedure still applies,
  // and whoever waits for it gets its data string.
  void CloseWindowFromScript();
  // print of the external object: the page set-up filled from `setup` and
  // shown, then printing, whether the set-up was confirmed or not.
  void PrintFromScript(const TPrintSetup& setup);
  // The status bar with its two panels; shown for dialogs that ask for it.
  void ShowStatusBar(bool show);
  QLabel* StatusPanel(int index) const;

  // The page's procedures (setPopUpProc, addPopUpItem, clearPopUpItems,
  // setMinimizeProc, setCloseProc of the external object).
  const TPageProcedures& PageProcedures() const { return procedures_; }
  void SetPopupProcedure(const QString& name) { procedures_.popup = name; }
  void AddPopupItem(const QString& caption) { procedures_.popupItems << caption; }
  void ClearPopupItems() { procedures_.popupItems.clear(); }
  void SetMinimizeProcedure(const QString& name) { procedures_.minimize = name; }
  void SetCloseProcedure(const QString& name) { procedures_.close = name; }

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
  // The last context menu shown by the page's procedure while it is open,
  // else none.
  QMenu* LastPopup() const;

 protected:
  // The main window builds without a menu bar.
  TVexaBrowserForm(QWidget* parent, bool attachMenu);
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A window about to close after its close procedure and checks.
  virtual bool CanCloseNow() { return true; }
  // The settings key the window's placement goes under ("" for none yet).
  const QString& PlacementKey() const { return placementKey_; }

 private:
  void Build(bool attachMenu);
  void BuildMenu();
  void OnLoadStarted();
  void OnTitleChanged(const QString& title);
  void OnLoadFinished(bool ok);
  void OnWindowOp(const QString& name, const std::vector<Variant>& args);
  void PopupAfterProcedure(const QPoint& pos, const QString& element);

  Ref<TVexaBrowser> external_;
  TWebBrowserEx* browser_ = nullptr;
  QMenuBar* menu_ = nullptr;
  QWidget* statusBar_ = nullptr;
  // Fires 100 ms after the window's state or size last changed: the
  // minimise procedure runs then when the window is minimised.
  QTimer* minimizeCheck_ = nullptr;
  // Every second: brings the program's showModalDialog back to a page that
  // replaced it.
  QTimer* showModalRestore_ = nullptr;
  QPointer<TWebBrowserEx> opener_;
  std::string dataString_;
  bool isDialog_ = false;
  Variant dialogArguments_;
  bool scrollBars_ = true;
  bool firstDocumentPending_ = false;
  bool documentReady_ = false;
  bool closed_ = false;
  QString savedTitle_;
  QString placementKey_;
  TPageProcedures procedures_;
  QPointer<QMenu> lastPopup_;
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

  // Creation's last steps: placement and update settings from the main
  // key, navigation to the start address; shown unless hidden.
  void Start();
  // The close check over report windows: true when the program may close
  // (every report window then closed, saved or not as the user chose).
  bool MainCloseCheck();
  // A hidden program instance a page started (run with HIDDEN): it is ended
  // when the main window goes.
  void AdoptHiddenInstance(qint64 pid) { hiddenChildren_.push_back(pid); }
  // checkNewVersions of the external object: the update checker takes the
  // non-empty parts of `source` and becomes active; with `now` it checks at
  // once, showing its window.
  void CheckNewVersions(const TVersionSource& source, bool now);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SaveMainSettings();
  QString startAddress_;
  bool hidden_ = false;
  std::vector<qint64> hiddenChildren_;
  TRepVersions* versions_ = nullptr;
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
