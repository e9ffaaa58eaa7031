// The demo application checked through the core directly: its templates load
// into the grid model and give the markers transfer needs, and the demo's
// steps (transfer of last period's values, calculation, consolidation) give
// exactly the files in examples/expected, which were worked out by hand from
// the rules (docs/examples.md shows the working).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/numbers.h"
#include "base/xml_reader.h"
#include "data/RepDatas_classic.h"
#include "data/RepTransfer.h"
#include "editor/model/fastgrids.h"
#include "formulas/IngFormulas.h"
#include "tests/RepTests.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = VEXA_EXAMPLES_DIR;
const char* const kForms[] = {"F1", "F2", "F3"};
const char* const kCompanies[] = {"alfa", "beta"};
const char* const kLastPeriod = "31.12.2025";
const char* const kPeriod = "31.03.2026";

fs::path FormFile(const std::string& form) { return kExamples / "forms" / (form + ".vrk"); }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path OutputRoot() {
  const char* home = std::getenv("VEXA_TEST_HOME");
  fs::path root = fs::path(home ? home : fs::temp_directory_path().string()) / "demo-output";
  return root;
}

// The grid formulas' reading of a template: row bindings, style types and
// the cells that carry a formula, handed to the engine with the decimals of
// the cell type. Mirrors what the formulas object does with FormFiles.
class TTemplateFormulas : public IXmlEventHandler {
 public:
  explicit TTemplateFormulas(TIngFormulas& engine) : engine_(engine) {}

  void StartElement(const std::string& name, const XmlAttributes& a) override {
    if (name == "style") {
      types_[ParseIntDef(a.Get("id"), 0)] = ParseIntDef(a.Get("type"), 0);
    } else if (name == "row") {
      rows_[ParseIntDef(a.Get("id"), 0)] = {a.Get("form"), a.Get("cloneset"), a.Get("table"), a.Get("type") == "2"};
    } else if (name == "cell" && !a.Get("formula").empty()) {
      const Row& row = rows_[ParseIntDef(a.Get("row"), 0)];
      static const std::map<int, int> kDecimals = {{3, 1}, {4, 2}, {18, 3}, {16, 4}, {17, 6}};
      auto d = kDecimals.find(types_[ParseIntDef(a.Get("style"), 0)]);
      std::string error;
      engine_.AddFormula(row.form, row.cloneset, error, d == kDecimals.end() ? 0 : d->second, row.list,
                         a.Get("formula"), ParseIntDef(a.Get("col_id"), 0),
                         row.list ? 1 : ParseIntDef(a.Get("line_id"), 0), row.table);
      EXPECT_EQ(error, "") << row.form << " " << a.Get("formula");
      ++count;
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
  TIngFormulas& engine_;
  std::map<int, int> types_;
  std::map<int, Row> rows_;
};

// round2 as the grid formulas register it: two decimals, halves away from
// zero, zero and non-numbers give the empty text.
std::string Round2(const std::vector<TFormulaArg>& args) {
  if (args.empty()) return "";
  auto x = ParseDecimal(Trim(args[0].Value));
  if (!x) return "";
  double r = std::round(*x * 100) / 100;
  return r == 0 ? "" : FormatGeneral(r);
}

// Loads the three forms of a folder, calculates every formula of the
// templates and writes the forms back.
int CalculateFolder(const fs::path& folder) {
  TDataStorage store;
  for (const char* form : kForms) store.LoadForm(form, (folder / (std::string(form) + ".vrk")).string(), 0, false);
  TIngFormulas engine;
  engine.SetStorage(&store);
  engine.AddFunction("round2", Round2);
  TTemplateFormulas reader(engine);
  for (const char* form : kForms) {
    XmlReadResult r = ReadXmlFile(FormFile(form).string(), reader, XmlErrors::Silent);
    EXPECT_TRUE(r.ok) << form << ": " << r.error;
  }
  engine.Calculate("*", "*");
  for (const char* form : kForms) store.SaveForm((folder / (std::string(form) + ".vrk")).string(), form, "", "", false);
  return reader.count;
}

// Runs the relations over the three forms of a folder; returns the numbers of
// the errors reported, in order.
std::vector<std::string> RunRelations(const fs::path& folder, bool quarter, const std::string& errorFile) {
  TRepTests tests;
  for (const char* form : kForms) {
    TFormItem item;
    item.Form = form;
    item.Path = (folder / (std::string(form) + ".vrk")).string();
    tests.Forms.push_back(item);
  }
  TTestItem relations;
  relations.FileName = (kExamples / "relations" / "otchet.rel").string();
  tests.Tests.push_back(relations);
  if (quarter) tests.LocConditions.push_back("kvartal");
  tests.TestsFileName = errorFile;
  std::vector<std::string> nos;
  tests.OnError = [&](const TErrorRecord& r) { nos.push_back(r.no); };
  EXPECT_TRUE(tests.Run());
  return nos;
}

void ExpectSameFile(const fs::path& actual, const fs::path& expected) {
  ASSERT_TRUE(fs::exists(actual)) << actual;
  ASSERT_TRUE(fs::exists(expected)) << expected;
  EXPECT_EQ(ReadBytes(actual), ReadBytes(expected)) << actual << " differs from " << expected;
}

TEST(DemoTemplates, LoadIntoTheGridModel) {
  struct Case {
    const char* form;
    int rows;
    const char* title;
  };
  const Case cases[] = {
      {"F1", 12, "Форма F1. Сведения об активах и пассивах"},
      {"F2", 6, "Форма F2. Расшифровка дебиторской задолженности"},
      {"F3", 9, "Форма F3. Сведения о филиалах"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    TFastGrid grid;
    grid.LoadWholeTemplateFile(FormFile(c.form).string());
    EXPECT_EQ(grid.MaxCol(), 4);
    EXPECT_EQ(grid.MaxRow(), c.rows);
    TFastRange* title = grid.RangeAt(1, 1, true);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, c.title);
    EXPECT_EQ(title->rect.right, 4);
  }
}

TEST(DemoTemplates, MarkersResolveAgainstThePeriod) {
  // F1: fixed cells; column 1 names the end of last year, column 2 the period.
  TRefsForm f1;
  ReadTemplateMarkers(f1, FormFile("F1").string(), "", kPeriod);
  TTableMarkers* t1 = f1.RefsCloneset("", false)->Table("1", false);
  ASSERT_NE(t1, nullptr);
  ASSERT_EQ(t1->TableMarkers().size(), 16u);
  const TTableMarkers::TCellMarker* begin40 = t1->FindKey("0028\t@20251231");
  ASSERT_NE(begin40, nullptr);
  EXPECT_EQ(begin40->line, 40);
  EXPECT_EQ(begin40->col, 1);
  EXPECT_NE(t1->FindKey("0050\t@20260331"), nullptr);

  // F2: the list keyed by the tax number, with the summary line as fixed cells.
  TRefsForm f2;
  ReadTemplateMarkers(f2, FormFile("F2").string(), "", kPeriod);
  TTableMarkers* deb = f2.RefsCloneset("", false)->Table("deb", false);
  ASSERT_NE(deb, nullptr);
  EXPECT_EQ(deb->listMarkers, (std::vector<std::string>{"", "#inn", "name", "@20251231", "@20260331"}));
  EXPECT_EQ(deb->TableMarkers().size(), 2u);

  // F3: branches keyed by their code; the ratio line is computed, not carried.
  TRefsForm f3;
  ReadTemplateMarkers(f3, FormFile("F3").string(), "", kLastPeriod);
  TRefsCloneSet* fil = f3.RefsCloneset("fil", false);
  ASSERT_NE(fil, nullptr);
  EXPECT_EQ(fil->paramMarkers.Value("#kod"), "kod");
  EXPECT_EQ(fil->paramMarkers.Value("name"), "name");
  EXPECT_EQ(fil->Table("fil", false)->TableMarkers().size(), 4u);
  EXPECT_EQ(fil->Table("fil", false)->FindKey("0003\t@20251231"), nullptr);
}

// The demo's steps in the demo's order, through the core.
TEST(DemoScenario, TransferCalculateConsolidate) {
  const fs::path out = OutputRoot();
  fs::remove_all(out);
  for (const char* company : kCompanies) {
    SCOPED_TRACE(company);
    const fs::path dir = out / company;
    fs::create_directories(dir);
    const fs::path current = kExamples / "data" / company / "2026-03-31";
    const fs::path last = kExamples / "data" / company / "2025-12-31";
    for (const char* form : kForms) {
      const std::string file = std::string(form) + ".vrk";
      fs::copy_file(current / file, dir / file);
      Transfer(form, FormFile(form).string(), (last / file).string(), kLastPeriod, FormFile(form).string(),
               (dir / file).string(), kPeriod, false, "");
    }
    EXPECT_EQ(CalculateFolder(dir), 10);
    for (const char* form : kForms) {
      const std::string file = std::string(form) + ".vrk";
      ExpectSameFile(dir / file, kExamples / "expected" / company / file);
    }
    RunRelations(dir, true, (dir / "errors.xml").string());
    ExpectSameFile(dir / "errors.xml", kExamples / "expected" / company / "errors.xml");
  }

  const fs::path svod = out / "svod";
  fs::create_directories(svod);
  for (const char* form : kForms) {
    const std::string file = std::string(form) + ".vrk";
    Consolidate(form, FormFile(form).string(), kPeriod, (out / "alfa" / file).string() + "," + (out / "beta" / file).string(),
                (svod / file).string(), false, "");
  }
  CalculateFolder(svod);
  for (const char* form : kForms) {
    const std::string file = std::string(form) + ".vrk";
    ExpectSameFile(svod / file, kExamples / "expected" / "svod" / file);
  }
}

// The quarter's check of column 3 runs only under its condition, and it
// catches a report whose transfer was forgotten.
TEST(DemoRelations, QuarterConditionCatchesAMissingTransfer) {
  const fs::path raw = kExamples / "data" / "alfa" / "2026-03-31";
  EXPECT_EQ(RunRelations(raw, true, ""), (std::vector<std::string>{"1.3", "3.2"}));
  EXPECT_EQ(RunRelations(raw, false, ""), (std::vector<std::string>{"3.2"}));
}

}  // namespace
}  // namespace vexa
