// A report cell's look by work mode and options, and the user's paste,
// Delete and own copy on a report grid (testdata/reportgrid/form.vrk).
#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "editor/model/fast_clipboard.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

class RepLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.LoadWholeTemplateFile(vexa::testing::TestDataDir() + "/reportgrid/form.vrk");
    g.SetWorkMode(wmWork);
    g.OnDataChange = [this](TFastRepGrid&) { ++changes; };
  }
  TFastRepRange& Cell(int col, int row) { return *RepRangeAt(g, col, row); }
  TFastRepGrid g;
  int changes = 0;
};

TEST_F(RepLookTest, ColoursAndMarksFollowModeAndOptions) {
  // integer cell with a formula; float2 cell required and empty
  EXPECT_EQ(g.CellLook(Cell(2, 2)).fill, 0x99FFFF);
  EXPECT_EQ(g.CellLook(Cell(2, 2)).marks & (cmFormula | cmRequired), unsigned(cmFormula));
  EXPECT_EQ(g.CellLook(Cell(3, 2)).marks & cmRequired, unsigned(cmRequired));
  EXPECT_EQ(g.CellLook(Cell(4, 2)).marks & cmDropDown, unsigned(cmDropDown));  // yes/no
  EXPECT_EQ(g.CellLook(Cell(1, 2)).fill, clDefault);                            // static text
  EXPECT_EQ(g.CellLook(Cell(4, 5)).marks & cmButton, 0u);                      // wordwrap string, no button
  g.SetValue(Cell(2, 2), "abc");  // refused by the type: invalid, shown red
  EXPECT_EQ(g.CellLook(Cell(2, 2)).fill, 0x0000FF);
  EXPECT_EQ(g.CellLook(Cell(2, 2)).text, "abc");
  g.SetValue(Cell(3, 2), "1.5");
  EXPECT_EQ(g.CellLook(Cell(3, 2)).marks & cmRequired, 0u);
  g.Background = false;
  g.MarkFormulas = false;
  EXPECT_EQ(g.CellLook(Cell(2, 2)).fill, 0xF0F0F0);
  EXPECT_EQ(g.CellLook(Cell(2, 2)).marks & cmFormula, 0u);
  g.SetWorkMode(wmDesign);
  EXPECT_EQ(g.CellLook(Cell(2, 2)).fill, 0x00FFFF);  // typed cells are yellow
  EXPECT_EQ(g.CellLook(Cell(2, 2)).text, "#,##;(#,##);-");
  EXPECT_EQ(g.CellLook(Cell(4, 3)).marks & cmDoNotSave, unsigned(cmDoNotSave));
  EXPECT_EQ(g.CellLook(Cell(4, 5)).marks & cmAutoSize, unsigned(cmAutoSize));
  EXPECT_EQ(g.CellLook(Cell(1, 2)).fill, clDefault);
}

TEST_F(RepLookTest, PasteFillsValueCellsOnlyAsOneUndoStep) {
  const std::string before = testing::DumpRepGrid(g);
  // From (2,2): integer "5", float2 "1,5", yes/no "Д"; the next line starts
  // at the list row's string cell, whose neighbour is a line number.
  ASSERT_TRUE(g.PasteText({2, 2}, "5\t1,5\tД\r\nname\t7\r\n"));
  EXPECT_EQ(Cell(2, 2).Stored(), "5");
  EXPECT_EQ(g.StoredValue(Cell(3, 2)), "1.50");
  EXPECT_EQ(Cell(4, 2).Stored(), "1");
  EXPECT_EQ(Cell(2, 3).Stored(), "name");
  EXPECT_EQ(Cell(3, 3).Stored(), "7");
  EXPECT_GE(changes, 1);
  g.Undo();
  EXPECT_EQ(testing::DumpRepGrid(g), before);
}

TEST_F(RepLookTest, PasteAndDeleteAreRefusedWhereNothingMayChange) {
  g.SetValue(Cell(2, 2), "5");
  g.ReadOnly = true;
  EXPECT_FALSE(g.PasteText({2, 2}, "7"));
  g.ClearContent({1, 1, 4, 7});
  EXPECT_EQ(Cell(2, 2).Stored(), "5");
  g.ReadOnly = false;
  EXPECT_FALSE(g.PasteText({1, 2}, "7"));  // static text takes no value
  EXPECT_EQ(Cell(1, 2).text, "Итоги @period;k");
  g.SetWorkMode(wmReferences);
  EXPECT_FALSE(g.PasteText({2, 2}, "7"));
  g.SetWorkMode(wmWork);
  g.ClearContent({1, 2, 4, 2});
  EXPECT_EQ(Cell(2, 2).Stored(), "");
  EXPECT_EQ(Cell(1, 2).text, "Итоги @period;k");  // static text stays
}

TEST_F(RepLookTest, OwnCopyCarriesStoredValuesAndAFinalSpace) {
  g.SetValue(Cell(2, 2), "5");
  g.SetValue(Cell(3, 2), "1,5");
  g.SetValue(Cell(3, 5), "166");  // the list shows "кг" for the stored key 166
  ASSERT_EQ(Cell(3, 5).text, "кг");
  EXPECT_EQ(g.CopyCellsText({2, 2, 3, 2}), "5\t1.50\r\n ");
  EXPECT_EQ(g.CopyCellsText({3, 5, 3, 5}), "166\r\n ");
  // The grid's main copy: stored values as text, shown texts in the HTML.
  EXPECT_EQ(ClipboardText(g, {3, 5, 3, 5}), "166");
  const std::string html = ClipboardHtmlTable(g, {3, 5, 3, 5});
  EXPECT_NE(html.find("кг"), std::string::npos);
  EXPECT_EQ(html.find("166"), std::string::npos);
}

}  // namespace
}  // namespace vexa
