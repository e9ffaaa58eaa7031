/*
 * Runs the loaded tests against report data and writes the errors they raise. Run loads each
 * form's data into a per-run TRepTestsRun, parses or reuses each tests file's tree and counts its
 * tests, executes the trees, and ends in Finish, which writes the error file and fires OnCompleted
 * or OnTerminated. DependsOnForms and ActiveRelations execute the trees in a listing run to
 * collect the forms and relations they refer to. RunMultiTests repeats a run once per company, and
 * a callback fills Forms before each pass. terminated_, set through Terminate from progress
 * events, is checked between steps.
 */
#include "relations/RepTests.h"

#include <algorithm>

#include "base/fs_util.h"
#include "base/program_files.h"
#include "base/progress.h"
#include "base/ui_services.h"
#include "base/utf8.h"
#include "data/RepDatas_classic.h"
#include "data/data_streams.h"
#include "lexer/ing_lex.h"
#include "relations/RepTestsParser.h"
#include "relations/rel_find.h"
#include "relations/rel_run_context.h"

namespace vexa {

// The alias with no name points at the program's data folder; SetFindAlias adds others or replaces
// them.
TRepTests::TRepTests() : find_(std::make_unique<TFindFunction>()) { find_->SetAlias("", ProgramFilesFolder(TProgramFiles::Data)); }

TRepTests::~TRepTests() = default;

// For ("F1", "2", "3, 5,") the set gets "F1\t2\t3" and "F1\t2\t5". Each number is trimmed, empty
// pieces are skipped and the set merges repeats.
void TRepTests::EnableErrors(const std::string& form, const std::string& part, const std::string& nos) {
  if (form + part + nos == "***") {
    enabled_.clear();
    return;
  }
  for (std::string_view piece : SplitView(nos, ',')) {
    std::string_view no = TrimView(piece);
    if (!no.empty()) enabled_.insert(form + '\t' + part + '\t' + std::string(no));
  }
}

// Names match regardless of letter case. A known name gets the new value, and a new name is
// appended.
void TRepTests::SetVariable(const std::string& name, const std::string& value) {
  for (auto& [n, v] : ownerVars_) {
    if (SameText(n, name)) {
      v = value;
      return;
    }
  }
  ownerVars_.emplace_back(name, value);
}

void TRepTests::SetFindAlias(const std::string& alias, const std::string& url) { find_->SetAlias(alias, url); }

bool TRepTests::LoadFormFile(TRepTestsRun& run, const TFormItem& item) {
  // A path that is neither an existing file nor an address with "://" is skipped and reports
  // false.
  if (!FileExists(item.Path) && item.Path.find("://") == std::string::npos) return false;
  run.Store.LoadForm(item.Form, item.Path, item.RecordSize, item.Reverse);
  return true;
}

void TRepTests::LoadTreeOf(TTestItem& item, bool showMissing) {
  // A tree is parsed once and kept with its item. A missing file leaves Tree null, so a later run
  // looks for the file again.
  if (item.Tree) return;
  TTestsLoad load = LoadTestsFile(item.FileName, ReadTestsFile);
  if (load.tree) {
    item.Tree = std::move(load.tree);
  } else if (showMissing) {
    MessageBoxRequest r;
    r.text = "Отсутствует файл: " + item.FileName;
    r.icon = MsgIcon::Error;
    Ui().MessageBox(r);
  }
}

void TRepTests::Finish(TRepTestsRun& run, const std::string& fileName) {
  // This is cleared first, so it tells only about this call. A terminated run writes no file and
  // fires only OnTerminated.
  ErrorFileWritten = false;
  if (terminated_) {
    if (OnTerminated) OnTerminated();
    return;
  }
  if (!fileName.empty()) {
    std::string text = run.Collector.Render(), existing;
    // With KeepSameErrorFile set, an existing file whose text equals the new rendering is left
    // untouched.
    if (!(KeepSameErrorFile && ReadWholeFile(fileName, existing) && existing == text)) {
      WriteDataText(fileName, text);
      ErrorFileWritten = true;
    }
  }
  if (OnCompleted) OnCompleted();
}

bool TRepTests::Run() {
  terminated_ = false;
  // Ranks added by #RANKS in the previous run are removed, so the trees can add them again.
  std::erase_if(Ranks, [](const TRankItem& r) { return r.FromTests; });
  TRepTestsRun run(*this, false);
  // Progress counts forms and tests files together: 3 forms and 2 files give a total of 5.
  int total = static_cast<int>(Forms.size() + Tests.size());
  std::exception_ptr failure;
  try {
    for (size_t i = 0; i < Forms.size() && !terminated_; ++i) {
      LoadFormFile(run, Forms[i]);
      if (OnLoadProgress) OnLoadProgress(0, ExtractFileName(Forms[i].Path), total, static_cast<int>(i + 1));
    }
    for (size_t i = 0; i < Tests.size() && !terminated_; ++i) {
      TTestItem& item = Tests[i];
      LoadTreeOf(item, true);
      item.Count = item.Tree ? item.Tree->CountTests(run) : 0;
      run.Total += item.Count;
      if (OnLoadProgress) OnLoadProgress(1, ExtractFileName(item.FileName), total, static_cast<int>(i + 1));
    }
    if (!terminated_) {
      run.ResetVariables();
      run.ExecuteTrees();
    }
  } catch (const EIngLexException&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  Finish(run, TestsFileName);
  if (failure) std::rethrow_exception(failure);
  return !terminated_;
}

void TRepTests::ListingRun(TRepTestsRun& run) {
  for (auto& item : Tests) LoadTreeOf(item, false);
  run.ExecuteTrees();
}

void TRepTests::DependsOnForms(std::vector<std::string>& list) {
  TRepTestsRun run(*this, true);
  ListingRun(run);
  for (const auto& f : run.ListedForms) {
    if (std::none_of(list.begin(), list.end(), [&](auto& x) { return SameText(x, f); })) list.push_back(f);
  }
}

void TRepTests::ActiveRelations(const std::vector<std::string>& formsAndParts, std::vector<std::string>& out) {
  TRepTestsRun run(*this, true);
  ListingRun(run);
  std::set<std::string, TextLess> allowed(formsAndParts.begin(), formsAndParts.end());
  std::vector<std::string> result;
  for (const auto& [relation, refs] : run.RelationRefs) {
    // A relation is kept only when each of its references is among the allowed pairs. A relation
    // with no references is kept too.
    if (std::all_of(refs.begin(), refs.end(), [&](auto& r) { return allowed.count(r) > 0; }))
      result.push_back(relation);
  }
  std::sort(result.begin(), result.end(), TextLess());
  out.insert(out.end(), result.begin(), result.end());
}

void TRepTests::RunMultiTests(int count, const std::string& form, const std::string& part, const std::string& nos,
                              const std::string& fileName, const std::function<void(int)>& callback) {
  terminated_ = false;
  TestsFileName = fileName;
  // The progress events are set aside for this run. Restore puts them back and clears
  // TestsFileName on every exit, exceptions included.
  auto loadProgress = std::move(OnLoadProgress);
  auto testProgress = std::move(OnTestProgress);
  OnLoadProgress = nullptr;
  OnTestProgress = nullptr;
  struct Restore {
    TRepTests& t;
    decltype(loadProgress)& lp;
    decltype(testProgress)& tp;
    ~Restore() {
      t.OnLoadProgress = std::move(lp);
      t.OnTestProgress = std::move(tp);
      t.TestsFileName.clear();
    }
  } restore{*this, loadProgress, testProgress};

  EnableErrors(form, part, nos);
  std::vector<std::string> forms;
  DependsOnForms(forms);
  TRepTestsRun run(*this, false);
  ProgressSlot slot;
  const std::string title = "Проверка отдельных соотношений";
  std::exception_ptr failure;
  try {
    for (int n = 1; n <= count && !terminated_; ++n) {
      Forms.clear();
      run.ClearData();
      LocConditions.clear();
      size_t testsBefore = Tests.size();
      if (callback) callback(n);
      // Test items that the callback appended are dropped, so each company runs the same tests.
      Tests.resize(testsBefore);
      run.Multy = n;
      // Only the forms the tests depend on are loaded. Any other form the callback listed is
      // ignored.
      for (const auto& item : Forms) {
        if (std::any_of(forms.begin(), forms.end(), [&](auto& f) { return SameText(f, item.Form); }))
          LoadFormFile(run, item);
      }
      run.ResetVariables();
      run.ExecuteTrees();
      std::string line = form + ", Соотношения:" + nos + ". " + "Идет проверка компании " + std::to_string(n) +
                         " из" + std::to_string(count);
      // A cancelled dialog sets terminated_, which ends the loop after this company.
      if (!ShowProgressDialog(slot, title, line, n, count)) terminated_ = true;
    }
  } catch (const EIngLexException&) {
    // The dialog is closed before a syntax error propagates; Finish is not reached on this path.
    ShowProgressDialog(slot, title, "", 100, 100);
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  ShowProgressDialog(slot, title, "", 100, 100);
  Finish(run, fileName);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vexa
