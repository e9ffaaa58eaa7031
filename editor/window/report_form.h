#pragma once
// TReportForm: the window in which a user fills in or views one report form.
// It hosts the report grid in work mode with its widget, the main menu, the
// toolbar, the cell popup menu, the status bar, the autosave timer, the page
// engine (created on the first print) and the Excel exporter. The report
// object (vexaReport.h) gives it the template, the data files, the clone
// filter and the callbacks; the main window's close check reaches it through
// IReportWindow.
//
// Data travel through the address layer: local data files are replaced
// safely (temporary file, rename), URL data places are read and written as
// streams, keeping what other forms left in the same file.
//
// The window never writes its older view over newer data: it remembers what
// each data file was when it read it (TDataFileIdentity). A file changed on
// disk by someone else is read again at once when the window has no changes
// of its own (the status bar says so); when both changed, saving asks
// whether to read the file again, to write over it, or to cancel, and the
// autosave leaves it alone.
//
// Threads: the user-interface thread. Ownership: the report object owns the
// window; the window owns its grid, widget, menus and engine.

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

#include "base/report_window.h"
#include "editor/reportgrid/data_file_identity.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "printing/excel/FastGridExcel.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;

namespace vexa {

class TFastGridWidget;
class TFastPrinting;

// Where a dictionary named by a template comes from: its kind by the id's
// extension and the file or address it is read from.
struct TDictionarySource {
  enum Kind { Coder, Plain, Html } kind = Coder;
  std::string file;     // coders and plain dictionaries: the file name
  std::string address;  // HTML dictionaries (and pages of the template place)
  bool verify = true;   // coders: ".code"/".cod" are taken without verification
};
TDictionarySource DictionarySourceFor(const std::string& id, const std::string& place);
// The address of a page or HTML file `name` of a template place: inside a
// folder, inside a compiled-help file, the name itself when it is a URL.
std::string PlaceAddress(const std::string& place, const std::string& name);
// The address the template `name` of `place` is read from.
std::string TemplateAddress(const std::string& place, const std::string& name);

class TReportForm : public QMainWindow, public IReportWindow {
  Q_OBJECT

 public:
  explicit TReportForm(QWidget* parent = nullptr);
  ~TReportForm() override;

  // ---- settings given by the report object (they take effect at the next load)
  std::string TemplateName, TemplatePlace, DataPlace;
  std::vector<std::string> DataFiles;  // empty: one per form of the template
  bool Reverse = false;
  std::vector<std::string> Conditions;
  // After every save; `automatic` for the autosave timer.
  std::function<void(bool automatic)> OnAfterSave;
  // When the window closes.
  std::function<void()> OnClose;

  // Makes the dictionaries the template and the scripts name (coders, plain
  // and HTML dictionaries). The dictionaries module installs it; without it
  // the grid finds only its own lists and the registry's dictionaries.
  using TDictionaryMaker = std::function<std::unique_ptr<IDictionary>(const TDictionarySource& source,
                                                                       const std::string& id,
                                                                       const std::string& place)>;
  static TDictionaryMaker DictionaryMaker;
  // Dictionaries registered by scripts (registerCoder, registerPlainDict):
  // owned by the window and found by the grid under `id`. Throws when no
  // maker is installed or it cannot make the dictionary.
  void RegisterDictionary(const std::string& id, const TDictionarySource& source, const std::string& place);

  // ---- operations of the report object
  void EditReport(const std::string& formId, const std::string& cloneFilter);
  void ViewReport(const std::string& cloneFilter);
  void ExportReport();
  void BatchExport(const std::string& templateFile, const std::string& dataFiles, const std::string& excelFile,
                   const std::string& sheetName);
  // IReportWindow
  bool IsSaved() override;
  std::string ReportCaption() override;
  bool CloseReport(bool discard) override;

  // The save command: auto-sort when ticked, write, undo log emptied, save
  // and undo disabled, after-save callback, status. True when nothing is
  // left unsaved (written, or read again at the user's choice); false when
  // the user cancelled because the file had changed on disk. Errors throw.
  bool SaveCommand();
  // What a save did.
  enum class TSaveResult { Written, Reloaded, Cancelled, Skipped };
  // How a save treats a data file that someone else changed since the
  // window read it: ask the user, or leave it (the autosave).
  enum class TChangedFile { Ask, Skip };
  // Writes the data file (the last data file name, prefixed by the data place).
  TSaveResult Save(TChangedFile changed = TChangedFile::Ask);
  // Compares the local data files with what the window read and reads them
  // again when they changed and the window has no changes of its own. The
  // window does it by itself when a file changes and when it is activated.
  void CheckDataFilesOnDisk();
  // Reads the data again (the conditions are given to the grid first).
  void LoadData();
  void DefaultSort();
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
  // Opens a page of the template place ("repShowFormula.htm") with its
  // argument; the program sets it to open a browser window. Without it the
  // page is opened with the user's program.
  static std::function<void(const std::string& address, const std::string& argument)> OpenPageHook;
  // Wraps the work of a script item: busy flag, hourglass and the status
  // texts around save-before, the call, load-after and sort-after.
  void RunMenuItem(const TScriptItem& item, const std::function<void()>& call);
  void RunPopupItem(const TScriptItem& item, const std::function<void()>& call);

  // ---- state
  TFastRepGrid& Grid() { return grid_; }
  TFastGridWidget& GridWidget() { return *widget_; }
  bool Editing() const { return editing_; }
  bool Busy() const { return busy_; }
  std::string StatusText() const;
  void SetStatus(const std::string& text);
  // The commands whose state the window reads or sets itself, held by
  // identity: a caption may change without the window losing its command.
  enum class TCommand {
    Save, Undo, Cut, Paste, Clear, ClearAll, Sort, FormulaPage, DependentsPage, IconPanel,
    FreezeHeaders, MarkFormulas, FormulaHints, RefHints, Background, AutoSort,
    ConfirmLineClear, ConfirmLineDelete, ConfirmCloneClear, ConfirmCloneDelete,
    AutosaveOff, Autosave5, Autosave10, Autosave20, Autosave30,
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
  const std::string& SavingFormId() const { return saveFormId_; }
  // The path or URL a save writes to.
  std::string SaveTarget() const;
  // The last Excel file made by the export command.
  const std::string& LastExcelFile() const { return lastExcel_; }
  // The page engine, created on first use.
  TFastPrinting& Printing();
  // Exports to a new temporary workbook and opens it; returns its path.
  std::string ExportToTemporaryFile();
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
  void LoadDataFiles();
  void WatchDataFiles();
  // The question when the save target changed on disk: Yes reads it again,
  // No writes over it, Cancel (the default) keeps both as they are.
  MsgResult AskAboutChangedFile(const std::string& target);
  std::vector<std::string> DataFileNames() const;
  std::string DataAddress(const std::string& name) const;
  void ApplyConditions();
  void SetSaveEnabled(bool on);
  void DataChanged();
  void SelectionChanged();
  void UpdateOptions();
  void Undo();
  void Preview();
  void ExportCommand();
  void ClearAll();
  void RowCommand(int op);
  void SetAutosave(int minutes);
  void OpenFormulaPage(const std::string& page);
  void ShowPopup(const QPoint& global);
  void SelectFromList(const std::string& list, std::string& value, const std::vector<std::string>& items);
  std::unique_ptr<IDictionary> LoadDictionary(const std::string& name);
  void ConnectScriptItem(QAction* action, const TScriptItem& item, const std::string& caption, bool popup);
  bool Confirm(const std::string& text);
  // The window's shortcuts while the grid has the focus; true when taken.
  bool ShortcutKey(int key, Qt::KeyboardModifiers mods);
  void ShowError(const std::string& text);
  QMenu* MenuPath(QMenu* root, QMenuBar* bar, const std::vector<std::string>& levels);

  TFastRepGrid grid_;
  TFastGridWidget* widget_ = nullptr;
  std::unique_ptr<TFastPrinting> printing_;
  TFastGridExcel excel_;
  std::vector<std::unique_ptr<IDictionary>> ownDicts_;
  std::vector<std::unique_ptr<TDictionaryRegistration>> registrations_;

  std::map<std::string, QAction*> actions_;
  std::array<QAction*, static_cast<size_t>(TCommand::None)> commands_{};
  std::vector<QAction*> rowActions_;  // in the order of the row commands' table
  std::map<std::string, QMenu*> menus_;
  QMenu* popup_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer autosave_;
  QTimer raise_;
  // Data files as the window read or last wrote them, by address.
  std::map<std::string, TDataFileIdentity> readFiles_;
  QFileSystemWatcher watcher_;
  QTimer diskCheck_;  // gathers the watcher's signals into one check

  std::string saveFormId_;
  std::string cloneFilter_;
  std::string lastExcel_;
  bool editing_ = false;
  bool loaded_ = false;      // a template is loaded
  bool dataLoaded_ = false;  // data were read before
  bool busy_ = false;
  bool saving_ = false;
  bool saveForced_ = false;  // a new clone: savable without changes
  bool closing_ = false;
  // Undo entries up to here are saved or were there when the data were
  // read: the log counts as empty at this position.
  int floor_ = -1;
};

}  // namespace vexa
