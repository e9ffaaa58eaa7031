#include "examples/demo_scenario.h"

#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

#include "base/numbers.h"
#include "base/xml_reader.h"
#include "data/RepDatas_classic.h"
#include "data/RepTransfer.h"
#include "formulas/IngFormulas.h"
#include "tests/RepTests.h"

namespace vexa::demo {
namespace {

namespace fs = std::filesystem;

fs::path FormFile(const fs::path& examples, const std::string& form) {
  return examples / "forms" / (form + ".vrk");
}

constexpr const char* kOutputMark = ".vexa-demo";

std::string DataFile(const fs::path& folder, const std::string& form) { return (folder / (form + ".vrk")).string(); }

// Reads a template the way the grid formulas do: row bindings, style types
// and every cell that carries a formula, handed to the engine with the
// decimals of its cell type.
class TTemplateFormulas : public IXmlEventHandler {
 public:
  explicit TTemplateFormulas(TIngFormulas& engine) : engine_(engine) {}

  void StartElement(const std::string& name, const XmlAttributes& a) override {
    if (name == "style") {
      types_[ParseIntDef(a.Get("id"), 0)] = ParseIntDef(a.Get("type"), 0);
    } else if (name == "row") {
      rows_[ParseIntDef(a.Get("id"), 0)] = {a.Get("form"), a.Get("cloneset"), a.Get("table"), a.Get("type") == "2"};
    } else if (name == "cell" && !a.Get("formula").empty()) {
      AddFormula(a);
    }
  }
  void Text(const std::string&) override {}
  void EndElement(const std::string&) override {}

  int count = 0;

 private:
  struct Row {
    std::string form, cloneset, table;
    bool list = false;
  };

  void AddFormula(const XmlAttributes& a) {
    static const std::map<int, int> kDecimals = {{3, 1}, {4, 2}, {18, 3}, {16, 4}, {17, 6}};
    const Row& row = rows_[ParseIntDef(a.Get("row"), 0)];
    auto d = kDecimals.find(types_[ParseIntDef(a.Get("style"), 0)]);
    std::string error;
    engine_.AddFormula(row.form, row.cloneset, error, d == kDecimals.end() ? 0 : d->second, row.list,
                       a.Get("formula"), ParseIntDef(a.Get("col_id"), 0),
                       row.list ? 1 : ParseIntDef(a.Get("line_id"), 0), row.table);
    // The demo's templates are part of the program: a formula they cannot
    // parse is a fault to show, not to skip.
    if (!error.empty()) throw std::runtime_error("Ошибка в формуле " + a.Get("formula") + ": " + error);
    ++count;
  }

  TIngFormulas& engine_;
  std::map<int, int> types_;
  std::map<int, Row> rows_;
};

// round2: two decimals, halves away from zero; zero and non-numbers give the
// empty text.
std::string Round2(const std::vector<TFormulaArg>& args) {
  if (args.empty()) return "";
  auto x = ParseDecimal(Trim(args[0].Value));
  if (!x) return "";
  double r = std::round(*x * 100) / 100;
  return r == 0 ? "" : FormatGeneral(r);
}

}  // namespace

const std::vector<TCompany>& Companies() {
  static const std::vector<TCompany> kCompanies = {
      {"alfa", "ООО «Альфа-Трейд»"},
      {"beta", "АО «Бета-Строй»"},
  };
  return kCompanies;
}

int CalculateFolder(const fs::path& examples, const fs::path& folder) {
  TDataStorage store;
  for (const char* form : kForms) store.LoadForm(form, DataFile(folder, form), 0, false);
  TIngFormulas engine;
  engine.SetStorage(&store);
  engine.AddFunction("round2", Round2);
  TTemplateFormulas reader(engine);
  for (const char* form : kForms) ReadXmlFile(FormFile(examples, form).string(), reader, XmlErrors::Throw);
  engine.Calculate("*", "*");
  for (const char* form : kForms) store.SaveForm(DataFile(folder, form), form, "", "", false);
  return reader.count;
}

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
  if (fs::exists(output) && !fs::is_empty(output) && !fs::exists(mark)) {
    throw std::runtime_error("Папка " + output.string() +
                             " не пуста и создана не примером; укажите пустую или новую папку");
  }
  for (const TCompany& company : Companies()) fs::remove_all(output / company.id);
  fs::remove_all(output / "svod");
  fs::create_directories(output);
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
      Transfer(form, FormFile(examples, form).string(), DataFile(last, form), kLastPeriod,
               FormFile(examples, form).string(), DataFile(dir, form), kPeriod, false, "");
    }
    TCompanyResult done;
    done.company = company;
    done.formulas = CalculateFolder(examples, dir);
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
      if (!sources.empty()) sources += ",";
      sources += DataFile(output / company.id, form);
    }
    Consolidate(form, FormFile(examples, form).string(), kPeriod, sources, DataFile(svod, form), false, "");
  }
  CalculateFolder(examples, svod);
  for (const char* form : kForms) result.files.push_back(DataFile(svod, form));
  return result;
}

}  // namespace vexa::demo
