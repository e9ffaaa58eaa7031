#pragma once
// TReportForm: the window in which a user fills in or views one report form.
// It is a view of its report session (report/report_session.h), which owns
// the grid, the template and data places, load and save, the modified state
// and the identity of the data files read. The window hosts the grid's
// widget, the main menu, the toolbar, the cell popup menu, the status bar,
// the autosave timer, the page engine (created on the first print) and the
// Excel exporter; its save and undo commands and its title read the
// session's state. The report object (vexaReport.h) gives the session the
// places and the window the clone filter and the callbacks; the main
// window's close check reaches it through IReportWindow.
//
// The window never writes its older view over newer data: it watches the
// local data files the session read and has the session compare them when
// one changes and when the window is activated. A file someone else
// changed is read again at once when the window has no changes of its own
// (the status bar says so); when both changed, saving asks whether to read
// the file again, to write over it, or to cancel, and the autosave leaves it
// alone.
//
// The program hands the window its page windows: a cell's formula and
// dependants pages and the pages of HTML dictionaries open there. Without
// them (null) formula pages open with the user's program and HTML
// dictionaries are never asked.
//
// Threads: the user-interface thread. Ownership: the report object owns the
// window; the window owns its session, widget, menus and engine.

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/page_windows.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "printing/excel/FastGridExcel.h"
#include "report/report_session.h"
#include "report/report_window.h"
#include "report/window/file_opener.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;

namespace vexa {

class TFastGridWidget;
class TFastPrinting;

class TReportForm : public QMainWindow, public IReportWindow {
  Q_OBJECT

 public:
  explicit TReportForm(IPageWindows* pages = nullptr, QWidget* parent = nullptr);
  ~TReportForm() override;

  // The report the window shows: its places (set by the report object),
  // grid, data files and modified state.
  TReportSession& Session() { return session_; }
  // After every save; `automatic` for the autosave timer.
  std::function<void(bool automatic)> OnAfterSave;
  // When the window closes.
  std::function<void()> OnClose;

  // ---- operations of the report object
  void EditReport(const std::string& formId, const std::string& cloneFilter);
  void ViewReport(const std::string& cloneFilter);
  void ExportReport();
  void BatchExport(const std::string& templateFile, const std::string& dataFiles, const std::string& excelFile,
                   const std::string& sheetName);
  // IReportWindow: saved when the session has nothing unsaved.
  bool IsSaved() override;
  std::string ReportCaption() override;
  bool CloseReport(bool discard) override;

  // The save command: auto-sort when ticked, write, undo log emptied, save
  // and undo disabled, after-save callback, status. True when nothing is
  // left unsaved (written, or read again at the user's choice); false when
  // the user cancelled because the file had changed on disk. Errors throw.
  bool SaveCommand();
  // Has the session compare the local data files with what it read and
  // shows what happened: read again (the window had no changes of its own
  // and no cell was being edited), or changed on both sides (the next save
  // asks). The window does it by itself when a file changes and when it is
  // activated.
  void CheckDataFilesOnDisk();
  // Reads the data again (the conditions are given to the grid first); a
  // file that cannot be read is shown to the user and the error passed on.
  void LoadData();
  void DefaultSort();
  // Puts the cursor on the cell that shows `where` (what an error of the
  // relations check names), scrolls it into view, frames it for a moment
  // and brings the window to the front. False, with nothing moved, when the
  // window is not open or shows no such cell.
  bool ShowDataCell(const TReportSession::TDataCell& where);
  // The close query: asks "Сохранить изменения?" when there are unsaved
  // changes; false when the user cancels. Yes saves, No drops the changes.
  bool CloseQuery();
  // One tick of the autosave timer.
  void AutosaveTick();

  // ---- menus added by scripts
  struct TScriptItem {
    std::string caption, command;
    bool saveBefore = true, loadAfter = true, sortAfter = false;
    int flags = 0;
  };
  // `path` is "Level/Level/Item": existing items of the same caption are
  // reused, missing ones created. `image`, when it names a bitmap that can
  // be read, also puts a button on the toolbar.
  QAction* AddScriptMenuItem(const std::string& path, const TScriptItem& item, const std::string& image);
  QAction* AddScriptPopupItem(const std::string& path, const TScriptItem& item);
  std::function<void(const TScriptItem&)> OnMenuItem;
  std::function<void(const TScriptItem&)> OnPopupItem;
  // Runs before a script item saves first (the report object remembers the
  // save argument 0 there).
  std::function<void()> BeforeScriptSave;
  // Wraps the work of a script item: busy flag, hourglass and the status
  // texts around save-before, the call, load-after and sort-after.
  void RunMenuItem(const TScriptItem& item, const std::function<void()>& call);
  void RunPopupItem(const TScriptItem& item, const std::function<void()>& call);

  // ---- state
  TFastRepGrid& Grid() { return session_.Grid(); }
  TFastGridWidget& GridWidget() { return *widget_; }
  bool Editing() const { return session_.Editing(); }
  bool Busy() const { return busy_; }
  std::string StatusText() const;
  void SetStatus(const std::string& text);
  // The commands whose state the window reads or sets itself, held by
  // identity: a caption may change without the window losing its command.
  enum class TCommand {
    Save, Undo, Cut, Paste, Clear, ClearAll, Sort, FormulaPage, DependentsPage, IconPanel,
    FreezeHeaders, MarkFormulas, FormulaHints, RefHints, Background, AutoSort,
    ConfirmLineClear, ConfirmLineDelete, ConfirmCloneClear, ConfirmCloneDelete,
    AutosaveOff, Autosave5, Autosave10, Autosave20, Autosave30, LiveFormulas,
    None  // no command; also their number
  };
  QAction* Command(TCommand id) const { return commands_[static_cast<size_t>(id)]; }
  // Any action by its caption, as the menus show it (scripts' items
  // included); throws when there is none.
  QAction* Action(const std::string& caption) const;
  QMenu* MainMenu(const std::string& caption) const;
  QMenu* PopupMenu() const { return popup_; }
  QToolBar* ToolBar() const { return toolbar_; }
  QTimer& AutosaveTimer() { return autosave_; }
  // The last Excel file made by the export command.
  const std::string& LastExcelFile() const { return lastExcel_; }
  // The page engine, created on first use.
  TFastPrinting& Printing();
  // Exports to a new temporary workbook and opens it; returns its path.
  std::string ExportToTemporaryFile();
  // What opens the exported workbooks and, when none can, their folder
  // (not owned; null: the window's own desktop opener). After an export the
  // status bar names the file and says whether a program opened it; when
  // none did, the user may show its folder or save it elsewhere.
  void SetFileOpener(IFileOpener* opener) { opener_ = opener ? opener : &desktopOpener_; }
  // Runs a find over the grid: the first match from the current cell on
  // becomes the current cell; false when there is none.
  struct TFindOptions {
    bool whole = false, onlySelectedColumns = false, caseSensitive = false, onlyValues = true, up = false;
  };
  bool FindText(const std::string& text, const TFindOptions& options);

  // Settings under "Software\Tarmilon\VexaBrowser\RepForm".
  void ReadSettings();
  void WriteSettings();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  QAction* NewAction(const std::string& caption, const std::function<void()>& run, const QKeySequence& key = {},
                     bool checkable = false);
  QAction* NewCommand(TCommand id, const std::string& caption, const std::function<void()>& run,
                      const QKeySequence& key = {}, bool checkable = false);
  void OpenReport(const std::string& formId, const std::string& cloneFilter, bool edit);
  void LoadTemplate(TStream& text);
  // After the session read the data: the grid laid out again, the data
  // files watched.
  void ShowLoaded();
  void WatchDataFiles();
  // Saves through the session; `ask`: the user decides about a save target
  // that changed on disk, else such a save is skipped (the autosave).
  TReportSession::TSaveResult Save(bool ask);
  // The question when the save target changed on disk: Yes reads it again,
  // No writes over it, Cancel (the default) keeps both as they are.
  MsgResult AskAboutChangedFile(const std::string& target);
  // Save and undo as the session's state allows.
  void UpdateSaveCommands();
  void SelectionChanged();
  void UpdateOptions();
  void Undo();
  void Preview();
  void ExportCommand();
  // The export's outcome (report_form_export.cpp).
  void OpenExported(const std::string& path);
  void ExportNotOpened(const std::string& path);
  void SaveExportAs(const std::string& path);
  void ClearAll();
  void RowCommand(int op);
  void SetAutosave(int minutes);
  void OpenFormulaPage(const std::string& page);
  void ShowPopup(const QPoint& global);
  void SelectFromList(const std::string& list, std::string& value, const std::vector<std::string>& items);
  void ConnectScriptItem(QAction* action, const TScriptItem& item, const std::string& caption, bool popup);
  bool Confirm(const std::string& text);
  // The window's shortcuts while the grid has the focus; true when taken.
  bool ShortcutKey(int key, Qt::KeyboardModifiers mods);
  void ShowError(const std::string& text);
  QMenu* MenuPath(QMenu* root, QMenuBar* bar, const std::vector<std::string>& levels);

  TReportSession session_;
  TFastGridWidget* widget_ = nullptr;
  std::unique_ptr<TFastPrinting> printing_;
  TFastGridExcel excel_;
  TDesktopFileOpener desktopOpener_;
  IFileOpener* opener_ = &desktopOpener_;

  std::map<std::string, QAction*> actions_;
  std::array<QAction*, static_cast<size_t>(TCommand::None)> commands_{};
  std::vector<QAction*> rowActions_;  // in the order of the row commands' table
  std::map<std::string, QMenu*> menus_;
  QMenu* popup_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer autosave_;
  QTimer raise_;
  QFileSystemWatcher watcher_;  // the local data files the session read
  QTimer diskCheck_;  // gathers the watcher's signals into one check

  std::string lastExcel_;
  bool busy_ = false;
  bool saving_ = false;
  bool closing_ = false;
};

}  // namespace vexa
