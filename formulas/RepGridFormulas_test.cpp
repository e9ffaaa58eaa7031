/*
 * Checks TRepGridFormulas against template files in the test data folder and data files written
 * into a fresh temporary folder for every test. A headless UI service logs message boxes instead
 * of showing them. The tests cover calculated values, stored formula texts, source and
 * dependent-cell lists, the error box, reloading after a data file changes, saving reversed data,
 * a change of data folder, and the round functions.
 */
#include "formulas/RepGridFormulas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/fs_util.h"
#include "base/ui_services.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

// mkdtemp fills in the XXXXXX and creates the folder. The trailing slash is added because DataPath
// appends form names directly.
std::string MakeTempFolder() {
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/gridfXXXXXX";
  char* made = mkdtemp(pattern.data());
  return std::string(made) + "/";
}

// XML declaration, then a form element with the given id around body, with CRLF line ends.
std::string DataFile(const std::string& form, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<form id=\"" + form + "\">\r\n" + body + "</form>\r\n";
}

class GridFormulasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiServices(&ui);
    folder = MakeTempFolder();
    WriteFileSafely(folder + "F1.vrk", DataFile("F1",
                                                "<table id=\"T1\"><line id=\"1\"><col id=\"1\">1.5</col></line></table>"
                                                "<table id=\"L\"><line id=\"1\"><col id=\"1\">1</col></line>"
                                                "<line id=\"2\"><col id=\"1\">2</col></line>"
                                                "<line id=\"3\"><col id=\"1\">3</col></line></table>"));
    WriteFileSafely(folder + "F2.vrk", DataFile("F2", "<table id=\"T\"><line id=\"1\"><col id=\"1\">2</col></line></table>"));
    grid.FormulaFilePlace = vexa::testing::TestDataDir() + "/formulas";
    grid.FormulaFileNames = {"f1.vrk", "f2.vrk", "missing.vrk"};
    grid.SetDataFilePlace(folder);
  }
  // Unregisters the fixture's ui before it is destroyed.
  void TearDown() override { SetUiServices(nullptr); }

  HeadlessUiServices ui;
  std::string folder;
  // A separate instance per test instead of Shared, so templates and data do not carry over
  // between tests.
  TRepGridFormulas grid;
};

TEST_F(GridFormulasTest, CalculatesFromTemplatesAndDataFiles) {
  grid.Calculate("F1", "T1");
  // F2:T:1:1 + 1:1 = 2 + 1.5, style type 4 gives two decimals
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "T1", 1, 3), "3.50");
  // round2 gives 1.17, which style type 17 pads to six decimals.
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "T1", 2, 4), "1.170000");  // round2(3.5/3), style type 17
  grid.Calculate("F1", "L");
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "L", 3, 2), "6");
  EXPECT_EQ(grid.GetFormula("F1", "", "T1", 1, 3), "=F2:T:1:1+1:1");
  // A cell holding data but no formula has no stored text.
  EXPECT_EQ(grid.GetFormula("F1", "", "T1", 1, 1), "");
  std::vector<std::string> deps;
  grid.DependsOn("F1", "T1", deps);
  // An empty cloneset leaves two adjacent tabs; F2's table is listed before F1's.
  EXPECT_EQ(deps, (std::vector<std::string>{"F2\t\tT", "F1\t\tT1"}));
  std::vector<std::string> cells;
  grid.DependentCells("F2", "", cells, 1, 1, "T");
  // Dependent cells are listed as form,cloneset,table,line,col.
  EXPECT_EQ(cells, (std::vector<std::string>{"F1,,T1,1,3", "F2,,T,1,2"}));
}

TEST_F(GridFormulasTest, StarCalculatesEveryForm) {
  // testdata/formulas/f2.vrk also has a row of form "../F2": its data file
  // would lie outside the data folder and must not be read.
  WriteFileSafely(folder + "../F2.vrk", DataFile("../F2", "<table id=\"T\"><line id=\"1\"><col id=\"1\">99</col></line></table>"));
  // "*" is never loaded as a form, and "../F2" is refused by the separator check, so its cell
  // stays empty.
  grid.Calculate("*", "*");
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "T1", 1, 3), "3.50");
  EXPECT_EQ(grid.Data().GetValue("F2", "", 1, "T", 1, 2), "20");
  EXPECT_EQ(grid.Data().Forms().IndexOf("*"), -1);
  EXPECT_EQ(grid.Data().GetValue("../F2", "", 1, "T", 1, 1), "");
}

TEST_F(GridFormulasTest, FormulaErrorsAreShownAndSkipped) {
  grid.Calculate("F1", "T1");
  ASSERT_FALSE(ui.Log().empty());
  const auto& box = ui.Log().front();
  EXPECT_EQ(box.caption, "Ошибка в формуле");
  EXPECT_NE(box.text.find("Syntax error at line"), std::string::npos);
  // Line and column come from the template's raw ids.
  EXPECT_NE(box.text.find("\r\nФорма: F1\r\nРаздел: T1\r\nСтрока: 2\r\nГрафа: 3\r\n=1+"), std::string::npos)
      << box.text;
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "T1", 1, 3), "3.50");  // the others loaded
}

TEST_F(GridFormulasTest, ChangedDataFileIsReloadedAndItsFormulasRebuilt) {
  grid.Calculate("F1", "T1");
  // Calculate has just loaded F2, so an equal file state means no reload.
  EXPECT_FALSE(grid.LoadData("F2", folder, false));  // unchanged on disk
  // The new text has the same size, so the change is found through the times or the inode.
  WriteFileSafely(folder + "F2.vrk", DataFile("F2", "<table id=\"T\"><line id=\"1\"><col id=\"1\">4</col></line></table>"));
  grid.Calculate("F1", "T1");
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "T1", 1, 3), "5.50");
  grid.Calculate("F2", "T");  // F2's own formula was rebuilt against the new data
  EXPECT_EQ(grid.Data().GetValue("F2", "", 1, "T", 1, 2), "40");
}

TEST_F(GridFormulasTest, SaveDataWritesAndKeepsTheFileKnown) {
  grid.Calculate("F1", "T1");
  grid.SaveData("F1", folder, "", "", true);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(folder + "F1.vrk", text));
  // Saved reversed, so 3.50 is written as "05.3".
  EXPECT_NE(text.find("<col id=\"3\">05.3</col>"), std::string::npos) << text;  // reversed
  EXPECT_FALSE(grid.LoadData("F1", folder, true));  // saved state is the known state
  // A new instance has no known states, so it must load the file, and reading reversed gives back
  // 3.50.
  TRepGridFormulas other;
  ASSERT_TRUE(other.LoadData("F1", folder, true));
  EXPECT_EQ(other.Data().GetValue("F1", "", 1, "T1", 1, 3), "3.50");
}

TEST_F(GridFormulasTest, NewDataPlaceEmptiesTheData) {
  grid.Calculate("F1", "T1");
  grid.SetDataFilePlace(folder);  // the same place keeps everything
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "T1", 1, 1), "1.5");
  // The new folder need not exist; only the store is cleared.
  grid.SetDataFilePlace(folder + "other/");
  EXPECT_EQ(grid.Data().GetValue("F1", "", 1, "T1", 1, 1), "");
}

TEST(GridFormulaFunctions, RoundAndRound2) {
  // Each case lists the input and the expected FormulaRound and FormulaRound2 results. A blank
  // result covers non-numbers, zero and, for round2, values that round to zero.
  struct Case {
    const char* in;
    const char* round;
    const char* round2;
  } cases[] = {{"2.5", "3", "2.5"},   {"-2.5", "-3", "-2.5"}, {"0.004", "0", ""},  {"", "", ""},
               {"abc", "", ""},       {"0", "", ""},          {" 1.005 ", "1", "1.01"}, {"2.675", "3", "2.68"},
               {"-0.004", "0", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormulaRound(c.in), c.round) << c.in;
    EXPECT_EQ(FormulaRound2(c.in), c.round2) << c.in;
  }
}

}  // namespace
}  // namespace vexa
