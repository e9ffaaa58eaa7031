#pragma once
// TRepTests: loads report data files and tests files, runs the tests against
// the data, filters and collects the errors they raise and writes the error
// file.
//
// The owner fills the collections, sets the events and calls Run. Parsed
// trees stay with their test items across runs; the data store and the error
// collector live for one run.
//
// Threads: the user-interface thread only. Events are called synchronously
// from Run; the progress events may pump messages and call Terminate.
//
// Failures: a syntax error in a tests file raises EIngLexException before any
// test runs. Any other error while the tests run (ERelRuntimeError,
// EDataError, ...) ends the run after the end-of-run steps (the error file
// is written with the records collected so far, OnCompleted fires) and then
// reaches the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "relations/rel_blocks.h"
#include "relations/rel_error_file.h"

namespace vexa {

class TFindFunction;

struct TTestItem {
  std::string FileName;
  std::shared_ptr<TLstBlk> Tree;  // parsed on the first run that needs it
  int64_t Count = 0;              // tests counted in the latest run
};

struct TFormItem {
  std::string Form;
  std::string Path;
  bool Reverse = false;
  int RecordSize = 0;
};

struct TTranslationItem {
  std::string FromForm, FromCloneset, FromTable, ToForm, ToCloneset, ToTable;
};

struct TRankItem {
  std::string Form, Cloneset, Table;
  int Col = 0;
  std::string Map;
  bool FromTests = false;  // added by #RANKS; removed when the next run starts
};

struct TDefaultTableItem {
  std::string Form, Cloneset, DefTable;
};

struct TDefaultParamItem {
  std::string Form, Cloneset, DefParam;
};

class TRepTests {
 public:
  TRepTests();
  ~TRepTests();
  TRepTests(const TRepTests&) = delete;
  TRepTests& operator=(const TRepTests&) = delete;

  std::vector<TTestItem> Tests;
  std::vector<TFormItem> Forms;
  std::vector<TTranslationItem> Translations;
  std::vector<TRankItem> Ranks;
  std::vector<TDefaultTableItem> DefaultTables;
  std::vector<TDefaultParamItem> DefaultParams;
  std::vector<std::string> LocConditions;
  std::string TestsFileName;  // the error file to write; empty: none
  // An error file that already holds exactly the new text is left as it is
  // (not written again, its time unchanged); ErrorFileWritten tells whether
  // the last run wrote it.
  bool KeepSameErrorFile = false;
  bool ErrorFileWritten = false;

  std::function<void(const std::string& condition, bool& result)> OnCondition;
  // AKind 0 data / 1 tests, the file's name, the total, the number done (from 1).
  std::function<void(int kind, const std::string& file, int count, int progress)> OnLoadProgress;
  std::function<void(const std::string& form, const std::string& relNo, int64_t count, int64_t progress)>
      OnTestProgress;
  std::function<void(const TErrorRecord&)> OnError;
  std::function<void()> OnCompleted;
  std::function<void()> OnTerminated;
  std::function<std::string(const std::vector<std::string>&)> OnExternalFunc;

  // A full run; true unless terminated.
  bool Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // "*", "*", "*" clears the list; otherwise Nos is split at ",".
  void EnableErrors(const std::string& form, const std::string& part, const std::string& nos);
  void SetVariable(const std::string& name, const std::string& value);
  // The multi-company run; `callback(n)` loads company n's data and conditions.
  void RunMultiTests(int count, const std::string& form, const std::string& part, const std::string& nos,
                     const std::string& fileName, const std::function<void(int)>& callback);
  // Adds each form the loaded tests refer to, once.
  void DependsOnForms(std::vector<std::string>& list);
  // The relations (form TAB part TAB error number, sorted) none of whose
  // references leave the given "form TAB part" pairs.
  void ActiveRelations(const std::vector<std::string>& formsAndParts, std::vector<std::string>& out);
  void SetFindAlias(const std::string& alias, const std::string& url);
  TFindFunction& Find() { return *find_; }

  // How tests files are read (default: local files).
  bool (*ReadTestsFile)(const std::string& path, std::string& bytes) = nullptr;

 private:
  friend class TRepTestsRun;
  void LoadTreeOf(TTestItem& item, bool showMissing);
  void ListingRun(class TRepTestsRun& run);
  bool LoadFormFile(class TRepTestsRun& run, const TFormItem& item);
  void Finish(class TRepTestsRun& run, const std::string& fileName);

  std::vector<std::pair<std::string, std::string>> ownerVars_;
  std::set<std::string, TextLess> enabled_;
  std::unique_ptr<TFindFunction> find_;
  bool terminated_ = false;
};

}  // namespace vexa
