// The demo application checked through the core: its templates load into
// the grid model and give the markers transfer needs, and the demo's steps
// (transfer of last period's values, calculation, relations, consolidation)
// give exactly the files in examples/expected, which were worked out by hand
// from the rules (docs/examples.md shows the working).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/RepTransfer.h"
#include "editor/model/fastgrids.h"
#include "examples/demo_scenario.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using demo::kLastPeriod;
using demo::kPeriod;

const fs::path kExamples = vexa::testing::ExamplesDir();

fs::path FormFile(const std::string& form) { return kExamples / "forms" / (form + ".vrk"); }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path OutputRoot() {
  const char* home = std::getenv("VEXA_TEST_HOME");
  return fs::path(home ? home : fs::temp_directory_path().string()) / "demo-output";
}

std::vector<std::string> Numbers(const std::vector<TErrorRecord>& errors) {
  std::vector<std::string> nos;
  for (const TErrorRecord& r : errors) nos.push_back(r.no);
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
      {"F3", 11, "Форма F3. Сведения о филиалах"},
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
TEST(DemoScenario, TransferCalculateRelationsConsolidate) {
  const fs::path out = OutputRoot();
  const fs::path foreign = out.parent_path() / "foreign";
  fs::remove_all(out);
  fs::remove_all(foreign);
  demo::TDemoResult result = demo::RunDemo(kExamples, out);
  ASSERT_EQ(result.companies.size(), 2u);
  EXPECT_EQ(result.companies[0].formulas, 14);  // F1 6, F2 2, F3 2 in each of 3 branches
  EXPECT_EQ(result.companies[1].formulas, 10);
  EXPECT_EQ(Numbers(result.companies[0].errors), (std::vector<std::string>{"3.2"}));
  EXPECT_EQ(Numbers(result.companies[1].errors), (std::vector<std::string>{"1.1", "1.2", "1.2", "2.1", "2.2"}));
  ASSERT_EQ(result.files.size(), 11u);
  for (const fs::path& file : result.files) {
    SCOPED_TRACE(file.string());
    ExpectSameFile(file, kExamples / "expected" / file.lexically_relative(out));
  }

  // A second run replaces the first one's files; a folder the demo did not
  // make is refused and left as it was.
  EXPECT_NO_THROW(demo::RunDemo(kExamples, out));
  fs::create_directories(foreign / "alfa");
  std::ofstream(foreign / "alfa" / "keep.txt") << "x";
  EXPECT_THROW(demo::RunDemo(kExamples, foreign), std::runtime_error);
  EXPECT_TRUE(fs::exists(foreign / "alfa" / "keep.txt"));
}

// The quarter's check of column 3 runs only under its condition, and it
// catches a report whose transfer was forgotten.
TEST(DemoRelations, QuarterConditionCatchesAMissingTransfer) {
  const fs::path raw = kExamples / "data" / "alfa" / "2026-03-31";
  EXPECT_EQ(Numbers(demo::RunRelations(kExamples, raw, true, "")), (std::vector<std::string>{"1.3", "3.2"}));
  EXPECT_EQ(Numbers(demo::RunRelations(kExamples, raw, false, "")), (std::vector<std::string>{"3.2"}));
}

}  // namespace
}  // namespace vexa
