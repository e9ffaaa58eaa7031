/*
 * Runs the per-company steps of the batch commands (check, calculate, transfer, consolidate) on
 * core objects each call builds afresh, and checks period strings. TemplateOf and
 * RequireNamedAfterForm reject bad input with EBatchInput before the core is reached.
 * PrepareRelations fills a process-wide map of parsed relations trees, and CheckCompany hands a
 * tree from it to the core whenever its path matches. A check that runs before PrepareRelations,
 * or whose path was not prepared, passes its items with no tree.
 */
#include "tools/batch/steps.h"

#include <algorithm>
#include <map>

#include "base/fs_util.h"
#include "data/RepTransfer.h"
#include "formulas/RepGridFormulas.h"
#include "lexer/ing_lex.h"
#include "relations/RepTests.h"
#include "relations/RepTestsParser.h"

namespace vexa::batch {
namespace {

namespace fs = std::filesystem;

fs::path TemplateOf(const fs::path& templates, const std::string& form) {
  fs::path file = templates / (form + ".vrk");
  // The core reads a missing template as one without markers or formulas;
  // a batch run would then quietly do nothing.
  RequireRegularFile(file, "no template of form " + form);
  return file;
}

void RequireNamedAfterForm(const TDataFileInfo& file) {
  // The name must equal FORM.vrk exactly, so a file named "f3.vrk" that holds form "F3" is
  // rejected.
  if (file.path.filename() != file.form + ".vrk") {
    throw EBatchInput(file.path.string() + ": holds form " + file.form + "; name it " + file.form + ".vrk");
  }
}

void CopyReplacing(const fs::path& from, const fs::path& to) {
  std::string bytes;
  // An unreadable source is input the user must fix; an unwritable destination is a runtime
  // failure, so the two raise different exception types.
  if (!ReadWholeFile(from.string(), bytes)) throw EBatchInput(from.string() + ": cannot read the file");
  if (!WriteFileSafely(to.string(), bytes)) throw std::runtime_error(to.string() + ": cannot write the file");
}

// Relations files parsed by PrepareRelations, by their names as given.
std::map<fs::path, std::shared_ptr<TLstBlk>>& PreparedRelations() {
  // A function-local static, shared by every check in the process; keys are paths as given, so
  // "a/x.rel" and "./a/x.rel" are separate entries.
  static std::map<fs::path, std::shared_ptr<TLstBlk>> trees;
  return trees;
}

}  // namespace

void PrepareRelations(const std::vector<fs::path>& tests) {
  for (const fs::path& rel : tests) {
    try {
      // Only a parse that yields a tree is stored; preparing the same path again replaces the
      // earlier tree.
      if (std::unique_ptr<TLstBlk> tree = LoadTestsFile(rel.string()).tree) PreparedRelations()[rel] = std::move(tree);
    } catch (const std::exception&) {
      // reported by each company's check
    }
  }
}

TCheckOutcome CheckCompany(const TCompany& company, const TCheckSettings& settings) {
  TRepTests tests;
  for (const TDataFileInfo& file : company.files) {
    TFormItem item;
    item.Form = file.form;
    item.Path = file.path.string();
    tests.Forms.push_back(item);
  }
  for (const fs::path& rel : settings.tests) {
    // Every relations file must exist even when a prepared tree is at hand.
    RequireRegularFile(rel, "no such relations file");
    TTestItem item;
    item.FileName = rel.string();
    if (auto prepared = PreparedRelations().find(rel); prepared != PreparedRelations().end()) {
      item.Tree = prepared->second;
    }
    tests.Tests.push_back(item);
  }
  tests.LocConditions = settings.conditions;
  tests.TestsFileName = settings.errorFile.string();
  tests.KeepSameErrorFile = true;
  TCheckOutcome outcome;
  // The callback holds `outcome` by reference; this is sound because Run finishes before `outcome`
  // is returned.
  tests.OnError = [&](const TErrorRecord& r) { outcome.errors.push_back(r); };
  try {
    tests.Run();
  } catch (const EIngLexException& e) {
    // The parser's message gives the line but not the file: find the file
    // by reading each one alone, without data.
    for (const fs::path& rel : settings.tests) {
      TRepTests alone;
      // No forms, only this one file, so a lexer error here can come only from this file.
      alone.Tests.push_back(TTestItem{rel.string(), nullptr, 0});
      try {
        alone.Run();
      } catch (const EIngLexException&) {
        // The first file that fails on its own is named, alongside the message of the combined
        // run.
        throw EBatchInput(rel.string() + ": " + e.what());
      }
    }
    // When no file fails on its own, the original lexer error passes on unchanged.
    throw;
  }
  outcome.errorFileWritten = tests.ErrorFileWritten;
  return outcome;
}

int CalculateCompany(const TCompany& company, const fs::path& templates) {
  TRepGridFormulas formulas;
  formulas.FormulaFilePlace = templates.string();
  for (const TDataFileInfo& file : company.files) {
    RequireNamedAfterForm(file);
    // Only file names are listed, and FormulaFilePlace supplies their folder; TemplateOf checks
    // first that each template exists.
    formulas.FormulaFileNames.push_back(TemplateOf(templates, file.form).filename().string());
  }
  const std::string place = IncludeTrailingSlash(company.folder.string());
  formulas.SetDataFilePlace(place);
  // Every form is calculated before any of them is saved.
  for (const TDataFileInfo& file : company.files) formulas.Calculate(file.form, "*");
  for (const TDataFileInfo& file : company.files) formulas.SaveData(file.form, place, "", "", false);
  return static_cast<int>(formulas.Engine().FormulaCount());
}

TTransferResult TransferCompany(const TCompany& company, const TTransferSettings& settings) {
  std::map<std::string, fs::path> sourceFiles;
  // The source folder's files are keyed by form; if a form appears twice, the later file wins.
  for (const TDataFileInfo& file : CompanyOfFolder(settings.source).files) sourceFiles[file.form] = file.path;
  // An empty sourceTemplates falls back to the company's own templates.
  const fs::path& sourceTemplates = settings.sourceTemplates.empty() ? settings.templates : settings.sourceTemplates;
  TTransferResult result;
  if (!settings.output.empty()) fs::create_directories(settings.output);
  for (const TDataFileInfo& file : company.files) {
    fs::path dest = file.path;
    // With an output folder, the company's file is copied there first and Transfer writes into the
    // copy, so the original stays as it was.
    if (!settings.output.empty()) {
      dest = settings.output / file.path.filename();
      CopyReplacing(file.path, dest);
    }
    auto source = sourceFiles.find(file.form);
    // A form the source lacks is still copied and listed under `written`, unchanged.
    if (source == sourceFiles.end()) {
      result.missing.push_back(file.form);
    } else {
      Transfer(file.form, TemplateOf(sourceTemplates, file.form).string(), source->second.string(),
               settings.sourcePeriod, TemplateOf(settings.templates, file.form).string(), dest.string(),
               settings.period, false, "");
      result.transferred.push_back(file.form);
    }
    result.written.push_back(dest);
  }
  return result;
}

std::vector<fs::path> ConsolidateCompanies(const std::vector<TCompany>& companies, const fs::path& templates,
                                           const std::string& period, const fs::path& output) {
  // Forms in the order they first appear, each with its files.
  std::vector<std::pair<std::string, std::vector<fs::path>>> forms;
  for (const TCompany& company : companies) {
    for (const TDataFileInfo& file : company.files) {
      // A linear search keeps the forms in the order they first appear; a form found again only
      // gains another file.
      auto it = std::find_if(forms.begin(), forms.end(), [&](const auto& f) { return f.first == file.form; });
      if (it == forms.end()) it = forms.insert(forms.end(), {file.form, {}});
      it->second.push_back(file.path);
    }
  }
  // Summing into a company's own folder would replace its forms with the
  // totals: its own figures would be lost.
  for (const TCompany& company : companies) {
    std::error_code ec;
    // When `output` does not exist yet, equivalent sets `ec` and returns false, so a new folder
    // passes.
    if (fs::equivalent(company.folder, output, ec)) {
      throw EBatchInput(output.string() + ": is the folder of a company being consolidated; choose another");
    }
  }
  fs::create_directories(output);
  std::vector<fs::path> written;
  for (const auto& [form, files] : forms) {
    const std::string formFile = TemplateOf(templates, form).string();
    const fs::path destFile = output / (form + ".vrk");
    // The same steps as the core's consolidation, with the sources as a list
    // rather than one comma-separated text, so a comma in a folder name
    // cannot split a path in two. The marked tables of an earlier result are
    // dropped first, so a second run replaces the sums instead of adding.
    TRefsForm dest, src;
    dest.LoadForm(destFile.string(), false);
    ReadTemplateMarkers(dest, formFile, "", period);
    std::vector<std::string> marked;
    // The names are gathered first and deleted afterwards, so the deletions cannot disturb the
    // loop over the clonesets.
    for (int i = 0; i < dest.Clonesets().Count(); ++i) {
      const auto& tables = static_cast<TRefsCloneSet*>(dest.Clonesets().At(i))->tableMarkers;
      for (int t = 0; t < tables.Count(); ++t) marked.push_back(tables.Name(t));
    }
    for (const auto& name : marked) dest.DeleteTable(name);
    for (const fs::path& file : files) {
      src.LoadForm(file.string(), false);
      ReadTemplateMarkers(src, formFile, "", period);
      TransferForms(dest, src, true);
      // Clearing `src` makes each source file load into an empty form.
      src.Clear();
    }
    dest.SaveForm(destFile.string(), form, "", "", false);
    written.push_back(destFile);
  }
  return written;
}

void RequirePeriod(const std::string& option, const std::string& period) {
  auto digits = [&](size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (period[i] < '0' || period[i] > '9') return -1;
      v = v * 10 + (period[i] - '0');
    }
    return v;
  };
  // Example: "29.02.2023" is not a leap year, so day 29 exceeds 28 and fails; "31.04.2024" fails
  // because kDays[3] is 30. A non-digit makes `digits` return -1, which the range checks reject,
  // and year 0000 fails because the year must be above 0.
  bool ok = period.size() == 10 && period[2] == '.' && period[5] == '.';
  if (ok) {
    int d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    ok = y > 0 && m >= 1 && m <= 12 && d >= 1 && d <= (m == 2 && !leap ? 28 : kDays[m - 1]);
  }
  if (!ok) throw EBatchInput(option + ": '" + period + "' is not a period DD.MM.YYYY");
}

}  // namespace vexa::batch
