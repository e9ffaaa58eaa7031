/*
 * Runs the demo scenario for two companies and their consolidation. RunDemo prepares the output
 * folder first. For each company it copies the quarter's data files, transfers last period's
 * values into them, calculates the formulas and checks the relations, writing errors to
 * errors.xml. Finally it consolidates each form from the company folders into svod and calculates
 * that folder too. A mark file in the output folder lets a later run replace what an earlier one
 * wrote.
 */
#include "examples/demo_scenario.h"

#include <fstream>
#include <stdexcept>

#include "data/RepDatas_classic.h"
#include "data/RepTransfer.h"
#include "formulas/RepGridFormulas.h"
#include "relations/RepTests.h"

namespace vexa::demo {
namespace {

namespace fs = std::filesystem;

fs::path FormFile(const fs::path& examples, const std::string& form) {
  return examples / "forms" / (form + ".vrk");
}

// Name of the file PrepareOutput writes into the output folder; its presence lets a later run
// clear a non-empty folder.
constexpr const char* kOutputMark = ".vexa-demo";

std::string DataFile(const fs::path& folder, const std::string& form) { return (folder / (form + ".vrk")).string(); }

}  // namespace

const std::vector<TCompany>& Companies() {
  static const std::vector<TCompany> kCompanies = {
      {"alfa", "ООО «Альфа-Трейд»"},
      {"beta", "АО «Бета-Строй»"},
  };
  return kCompanies;
}

// Calculates every form of `folder` with all its formulas ("*") and writes each result back into
// the same folder; returns how many formulas the engine holds.
int CalculateFolder(const fs::path& examples, const fs::path& folder) {
  // A grid formulas instance of its own: the folders of the demo must not
  // share loaded data.
  TRepGridFormulas formulas;
  formulas.FormulaFilePlace = (examples / "forms").string();
  for (const char* form : kForms) formulas.FormulaFileNames.push_back(std::string(form) + ".vrk");
  const std::string place = folder.string() + "/";
  formulas.SetDataFilePlace(place);
  for (const char* form : kForms) formulas.Calculate(form, "*");
  for (const char* form : kForms) formulas.SaveData(form, place, "", "", false);
  return static_cast<int>(formulas.Engine().FormulaCount());
}

// Checks the folder's data files against relations/otchet.rel; `quarter` adds the "kvartal"
// condition. Errors are returned in the order OnError reports them, and `errorFile` becomes the
// tests' file name.
std::vector<TErrorRecord> RunRelations(const fs::path& examples, const fs::path& folder, bool quarter,
                                       const std::string& errorFile) {
  TRepTests tests;
  for (const char* form : kForms) {
    TFormItem item;
    item.Form = form;
    item.Path = DataFile(folder, form);
    tests.Forms.push_back(item);
  }
  TTestItem relations;
  relations.FileName = (examples / "relations" / "otchet.rel").string();
  tests.Tests.push_back(relations);
  if (quarter) tests.LocConditions.push_back("kvartal");
  tests.TestsFileName = errorFile;
  std::vector<TErrorRecord> errors;
  tests.OnError = [&](const TErrorRecord& r) { errors.push_back(r); };
  tests.Run();
  return errors;
}

// The demo replaces what it wrote before, but never touches a folder that it
// did not make: a mistyped output folder must not cost the user files.
static void PrepareOutput(const fs::path& output) {
  const fs::path mark = output / kOutputMark;
  // An absent or empty folder, or one holding the mark, is accepted; a non-empty folder without
  // the mark throws before anything is removed.
  if (fs::exists(output) && !fs::is_empty(output) && !fs::exists(mark)) {
    throw std::runtime_error("Папка " + output.string() +
                             " не пуста и создана не примером; укажите пустую или новую папку");
  }
  // Only the company folders and svod are removed, so other files in a marked folder stay.
  for (const TCompany& company : Companies()) fs::remove_all(output / company.id);
  fs::remove_all(output / "svod");
  fs::create_directories(output);
  // The mark is written after the folder exists, so the next run recognises the folder as the
  // demo's.
  std::ofstream(mark) << "vexa-demo\n";
}

TDemoResult RunDemo(const fs::path& examples, const fs::path& output) {
  TDemoResult result;
  result.output = output;
  PrepareOutput(output);
  for (const TCompany& company : Companies()) {
    const fs::path dir = output / company.id;
    fs::create_directories(dir);
    const fs::path current = examples / "data" / company.id / "2026-03-31";
    const fs::path last = examples / "data" / company.id / "2025-12-31";
    for (const char* form : kForms) {
      // The quarter's files stay as they are; the demo works on copies.
      fs::copy_file(DataFile(current, form), DataFile(dir, form));
      // Last period's file is read with kLastPeriod and its values are written into the copy under
      // kPeriod, with the same template on both sides.
      Transfer(form, FormFile(examples, form).string(), DataFile(last, form), kLastPeriod,
               FormFile(examples, form).string(), DataFile(dir, form), kPeriod, false, "");
    }
    TCompanyResult done;
    done.company = company;
    done.formulas = CalculateFolder(examples, dir);
    // Errors go both into the result and into dir/errors.xml, which is listed among the result
    // files.
    done.errors = RunRelations(examples, dir, true, (dir / "errors.xml").string());
    for (const char* form : kForms) result.files.push_back(DataFile(dir, form));
    result.files.push_back(dir / "errors.xml");
    result.companies.push_back(std::move(done));
  }

  const fs::path svod = output / "svod";
  fs::create_directories(svod);
  for (const char* form : kForms) {
    std::string sources;
    for (const TCompany& company : Companies()) {
      // Builds a comma-separated list, e.g. "out/alfa/F1.vrk,out/beta/F1.vrk" for F1.
      if (!sources.empty()) sources += ",";
      sources += DataFile(output / company.id, form);
    }
    Consolidate(form, FormFile(examples, form).string(), kPeriod, sources, DataFile(svod, form), false, "");
  }
  // The consolidated folder is calculated like a company folder; its formula count is not kept.
  CalculateFolder(examples, svod);
  for (const char* form : kForms) result.files.push_back(DataFile(svod, form));
  return result;
}

}  // namespace vexa::demo
