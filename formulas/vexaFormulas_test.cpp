/*
 * Tests the vexaFormulas object through the dispatch helpers. Two objects must share one
 * TRepGridFormulas. saveData writes into a fresh temporary folder, and calculate and the
 * dependency queries use templates from the test data folder. The shared component keeps its state
 * across tests, so each test sets the places it relies on.
 */
#include "formulas/vexaFormulas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/fs_util.h"
#include "formulas/RepGridFormulas.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

std::string MakeFolder() {
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder. The trailing slash
  // lets file names be appended directly, as in folder + "F9.vrk".
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vexafXXXXXX";
  return std::string(mkdtemp(pattern.data())) + "/";
}

TEST(VexaFormulasObject, ObjectsShareOneComponent) {
  auto a = MakeRef<TvexaFormulas>();
  auto b = MakeRef<TvexaFormulas>();
  std::string folder = MakeFolder();
  PutProperty(*a, "DataPath", folder);
  // Reading through the other object, under a lower-case name, checks both the shared state and
  // name lookup without regard to case.
  EXPECT_EQ(GetProperty(*b, "datapath").AsString(), folder);
  PutProperty(*a, "Tag", 7);
  EXPECT_EQ(GetProperty(*b, "Tag").AsInt(), 7);
  // The list includes a quoted item with a space and an item with a doubled quote. The round trip
  // gives the same text back, so CommaText quotes exactly these items again.
  PutProperty(*a, "FormFiles", "a.vrk,\"my form.vrk\",\"c\"\"d\"");
  EXPECT_EQ(GetProperty(*b, "FormFiles").AsString(), "a.vrk,\"my form.vrk\",\"c\"\"d\"");
  EXPECT_EQ(TRepGridFormulas::Shared().FormulaFileNames,
            (std::vector<std::string>{"a.vrk", "my form.vrk", "c\"d"}));
}

TEST(VexaFormulasObject, SaveReversesByDefaultLoadDoesNot) {
  auto obj = MakeRef<TvexaFormulas>();
  std::string folder = MakeFolder();
  // The value is put straight into the shared data before saving. By default the saved file holds
  // the reversed text "cba", and a load with reverse set to false reads it back unchanged.
  TRepGridFormulas::Shared().Data().SetValue("F9", "", 1, "T", 1, 1, "abc");
  Invoke(*obj, "saveData", {"F9", folder});
  std::string text;
  ASSERT_TRUE(ReadWholeFile(folder + "F9.vrk", text));
  EXPECT_NE(text.find(">cba<"), std::string::npos) << text;
  TRepGridFormulas other;
  other.LoadData("F9", folder, false);
  EXPECT_EQ(other.Data().GetValue("F9", "", 1, "T", 1, 1), "cba");
  // An explicit false turns the reversal off. In the next call an unwritable folder makes the save
  // fail, and the failure reaches the script as an AutomationError.
  Invoke(*obj, "saveData", {"F9", folder, false});
  EXPECT_THROW(Invoke(*obj, "saveData", {"F9", "/proc/no/such/folder/"}), AutomationError);
}

TEST(VexaFormulasObject, CalculatesAndAnswersDependencies) {
  auto obj = MakeRef<TvexaFormulas>();
  std::string folder = MakeFolder();
  // F1 T1 1:1 holds 1.5 and F2 T 1:1 holds 2. The template formula of F1 T1 1:3, shown by
  // GetFormula below, adds the two values.
  WriteFileSafely(folder + "F1.vrk",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?><form id=\"F1\"><table id=\"T1\">"
                  "<line id=\"1\"><col id=\"1\">1.5</col></line></table></form>");
  WriteFileSafely(folder + "F2.vrk",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?><form id=\"F2\"><table id=\"T\">"
                  "<line id=\"1\"><col id=\"1\">2</col></line></table></form>");
  PutProperty(*obj, "FormFilePlace", vexa::testing::TestDataDir() + "/formulas");
  PutProperty(*obj, "FormFiles", "f1.vrk,f2.vrk");
  PutProperty(*obj, "DataPath", folder);
  Invoke(*obj, "calculate", {"F1", "T1"});
  EXPECT_EQ(TRepGridFormulas::Shared().Data().GetValue("F1", "", 1, "T1", 1, 3), "3.50");
  EXPECT_EQ(Invoke(*obj, "dependsOn", {"F1", "T1"}).AsString(), "\"F2\t\tT\"\t\"F1\t\tT1\"");
  // Changing F2 T 1:1 affects F1's computed cell and F2's own cell 1:2, listed as comma rows
  // separated by tabs.
  EXPECT_EQ(Invoke(*obj, "getDependentCells", {"F2", "", "T", 1, 1}).AsString(), "F1,,T1,1,3\tF2,,T,1,2");
  EXPECT_EQ(Invoke(*obj, "GetFormula", {"F1", "", "T1", 1, 3}).AsString(), "=F2:T:1:1+1:1");
  // A cell with no formula answers "".
  EXPECT_EQ(Invoke(*obj, "GetFormula", {"F1", "", "T1", 9, 9}).AsString(), "");
}

TEST(VexaFormulasObject, SplitDelimited) {
  EXPECT_EQ(SplitDelimited("", ','), std::vector<std::string>{});
  EXPECT_EQ(SplitDelimited("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitDelimited("\"x,y\",z", ','), (std::vector<std::string>{"x,y", "z"}));
}

}  // namespace
}  // namespace vexa
