#pragma once
// TReportSession: one report as a user works on it, without its window.
// It owns the report grid and what makes the grid a document: the template
// and data places the report object sets, loading the template and the
// data files, saving, the modified state, and what each data file was when
// it was read (TDataFileIdentity), so that a file someone else changed is
// read again or asked about, never silently written over.
//
// The report window (report/window/report_form.h) is a view of the session:
// it shows the grid, the progress texts and the modified state, and asks
// the user where the session leaves a decision to it (a save over a file
// that changed on disk).
//
// Data travel through the address layer. A local data file is replaced
// safely (temporary file, rename); a URL data place is read and written as
// a stream, and a save reads the file on the server again first so that
// what other forms left in it stays. A server that answers "not found"
// (404, 410) holds no file; any other failure is an error, never taken for
// an empty file.
//
// Errors throw std::exception with the text the user is shown. Threads: one
// thread (the user-interface thread in the program).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/page_windows.h"
#include "base/stream.h"
#include "dicts/dictionary_kinds.h"
#include "editor/reportgrid/data_file_identity.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "report/live_formulas.h"

namespace vexa {

class TReportSession {
 public:
  // `pages` opens the pages of HTML dictionaries (null: never asked).
  explicit TReportSession(IPageWindows* pages = nullptr);
  // The program's page windows the session was given (null: none).
  IPageWindows* Pages() const { return pages_; }
  ~TReportSession();
  TReportSession(const TReportSession&) = delete;
  TReportSession& operator=(const TReportSession&) = delete;

  // ---- places, set by the report object (they take effect at the next load)
  std::string TemplateName, TemplatePlace, DataPlace;
  std::vector<std::string> DataFiles;  // empty: one per form of the template
  bool Reverse = false;
  std::vector<std::string> Conditions;

  // The grid, set up as a report form: work mode, undo log, "<root>" as
  // header and footer, the form part "Форма №".
  TFastRepGrid& Grid() { return grid_; }
  const TFastRepGrid& Grid() const { return grid_; }

  // The data files read: the names given, or "FORM.vrk" for each form of
  // the template.
  std::vector<std::string> DataFileNames() const;
  // `name` in the data place (joined with "/" unless the place ends in one;
  // the name itself without a place).
  std::string DataAddress(const std::string& name) const;
  // The path or URL a save writes: the last data file; "" when there is none.
  std::string SaveTarget() const;
  // The form a save of a local file writes (the file's other forms stay).
  const std::string& SavingFormId() const { return saveFormId_; }

  // Dictionaries registered by scripts (registerCoder, registerPlainDict):
  // owned by the session and found by the grid under `id`. Throws when the
  // dictionary cannot be made (a malformed file).
  void RegisterDictionary(const std::string& id, const TDictionarySource& source, const std::string& place);

  // ---- opening, in steps between which the window shows its progress:
  // ReadTemplate, BeginOpen, LoadTemplate, LoadData, EndOpen.
  // The text of the template `TemplateName` of `TemplatePlace`, read whole
  // (a template that cannot be read throws and nothing changes).
  std::string ReadTemplate() const;
  // Editing or viewing, and the clone filter the data are read with.
  void BeginOpen(bool edit, const std::string& cloneFilter);
  // Replaces the form by the template `text`; the grid's headers and
  // footers stay. No data are loaded afterwards.
  void LoadTemplate(TStream& text);
  // Reads the data files again (the conditions and dictionaries first; the
  // values read before are cleared). Each file's identity is taken before
  // it is read, so that a change during the read shows up later. Afterwards
  // nothing is unsaved, except a new clone not yet saved. A data file that
  // cannot be read is told to OnReadError and the error passed on.
  void LoadData();
  // The form a save writes (`formId`, or the template's default form); a
  // viewed report is read-only; a new clone (edited with a clone filter,
  // nothing in it but its parameters) is unsaved at once.
  void EndOpen(const std::string& formId);
  bool Editing() const { return editing_; }
  bool TemplateLoaded() const { return templateLoaded_; }
  bool DataLoaded() const { return dataLoaded_; }

  // Another report read as this one reads its own, into a grid of its own
  // (this session's grid stays as it is): the template `templateFile` of
  // the template place and the data files `dataFiles` (comma-separated
  // names of the data place; none: one per form of the template).
  std::unique_ptr<TFastRepGrid> ReadOtherReport(const std::string& templateFile,
                                                const std::string& dataFiles) const;

  // ---- modified state
  // True when an edited report has something to save: changes since the
  // last load or save (the undo log holds them), a sort, or a new clone.
  bool Modified() const { return modified_; }
  // Whether undo may take a step back: the log counts as empty at the last
  // load or save.
  bool CanUndo() const { return grid_.UndoPosition() > floor_; }
  // After a change of the grid's data (the grid reports its own; call it
  // after an undo): modified while the log holds changes, or for a new clone.
  void DataChanged();
  // true: something changed that the undo log does not hold (a sort).
  // false: the changes count as gone (closing without saving).
  void SetModified(bool modified);

  // Called after every change of Modified() or CanUndo().
  std::function<void()> OnStateChanged;
  // The progress of a load, as the status bar says it.
  std::function<void(const std::string& text)> OnProgress;
  // A data file could not be read: the error's text, before it propagates.
  std::function<void(const std::string& text)> OnReadError;

  // ---- saving
  enum class TSaveResult {
    Written,    // the save target holds the report; nothing is unsaved
    Reloaded,   // the target had changed: the data were read again instead
    Cancelled,  // the target had changed: left as it is, the changes kept
    Skipped     // the target had changed and no one was asked (the autosave)
  };
  enum class TChangedFileAnswer { ReadAgain, WriteOver, Cancel };
  // Asked when the save target changed since the session read or wrote it.
  using TAskChangedFile = std::function<TChangedFileAnswer(const std::string& target)>;
  // Writes the report to the save target. A local file: its folder is made,
  // the saving form written into it safely. A URL: the server's copy is read
  // and written back with this form's data merged in. When the target
  // changed since it was read or written, `ask` decides; without it the
  // save is skipped. Errors (no target, a failed write) throw with nothing
  // counted as saved.
  TSaveResult Save(const TAskChangedFile& ask);

  // ---- a cell named by its data coordinates (an error of the relations
  // check names one)
  struct TDataCell {
    std::string form;      // "": any form of the grid
    std::string cloneset;  // compared without regard to case, as table
    int clone = 1;         // counts only inside a clone set
    std::string table;     // "": any table
    int line = 0, col = 0;
  };
  // The grid cell that shows it: the value cell of that line and column;
  // without one (an error of a whole line or clone), the first value cell of
  // that line, then the first of that clone. Rows the form hides show
  // nothing. {0, 0} when the form shows none of them.
  TGridCell FindDataCell(const TDataCell& where) const;

  // ---- live formulas
  // Whether the form's formulas are calculated as the user sets values (on
  // by default; the window's menu keeps the user's choice). While they
  // are, a value set in a cell computes the formulas that depend on it
  // (only those), and any other change of the data (row operations, undo,
  // clearing, sorting) computes every formula of the form again; formula
  // cells are then not typed into. They run for an edited form without a
  // clone filter whose template has formulas. Turning them on computes
  // every formula of the form at once.
  bool LiveFormulas() const { return liveOn_; }
  void SetLiveFormulas(bool on);
  const TLiveFormulas& Live() const { return live_; }

  // ---- data files changed by another program
  enum class TDiskCheck {
    Unchanged,   // the local data files are as the session read or wrote them
    ReadAgain,   // one changed and nothing was unsaved: the data were read again
    BothChanged  // one changed and so did the report: a save will ask
  };
  // Compares the local data files with what the session read or wrote.
  // `editing` says that a cell is being edited (it counts as a change of the
  // report). Reading again throws as LoadData does.
  TDiskCheck CheckDataFilesOnDisk(bool editing = false);
  // What to watch for changes of the local data files: each file that
  // exists, and its folder (a safe save replaces a file by a rename, which
  // ends a watch on the file itself) or, while that is still to be made,
  // the nearest folder above it that exists.
  std::vector<std::string> WatchedPaths() const;

 private:
  std::unique_ptr<IDictionary> LoadDictionary(const std::string& name) const;
  void LoadDataFiles();
  void SetState(bool modified);
  void Progress(const std::string& text);
  void WriteLocal(const std::string& target);
  void WriteUrl(const std::string& target, std::optional<std::string> old);
  // Sets the live formulas up again from the grid (or stops them when they
  // do not apply); `calculate`: every formula of the form is computed.
  void RestartLive(bool calculate);

  IPageWindows* pages_ = nullptr;
  TFastRepGrid grid_;
  TLiveFormulas live_{grid_};
  std::string templateText_;  // the formulas of the live calculation
  bool liveOn_ = true;
  bool opened_ = false;       // EndOpen ran: the form is set up for the user
  bool formulaErrorsShown_ = false;  // the template's formula errors were told
  bool valueFollowed_ = false;  // the last change was one value, followed
  std::vector<std::unique_ptr<IDictionary>> ownDicts_;
  std::vector<std::unique_ptr<TDictionaryRegistration>> registrations_;
  // Data files as the session read or last wrote them, by address.
  std::map<std::string, TDataFileIdentity> readFiles_;

  std::string cloneFilter_;
  std::string saveFormId_;
  bool editing_ = false;
  bool templateLoaded_ = false;
  bool dataLoaded_ = false;
  bool modified_ = false;
  bool newClone_ = false;  // saved at once, even without changes
  // Undo entries up to here are saved or were there when the data were
  // read: the log counts as empty at this position.
  int floor_ = -1;
};

}  // namespace vexa
