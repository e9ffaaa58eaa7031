// Moving a column border in some rows only, and splitting a column.
#include <gtest/gtest.h>

#include "editor/model/fastgrids.h"

namespace vexa {
namespace {

// 4 x 4, columns 64 wide, every cell a range named by its column letter and
// row ("a1", "b1", ...).
class ColumnBorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.SetSize(4, 4);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) g.EnsureRange({c, r, c, r})->text = std::string(1, char('a' + c - 1)) + char('0' + r);
    g.SetUndoLogEnabled(true);
    before = g.TemplateText(g.WholeGrid(), true);
  }
  // Left and right pixel edges of the range holding `text` in its row.
  std::pair<int, int> Edges(int row, const std::string& text) {
    for (TFastRange* r : g.RangesAnchoredIn(row, row))
      if (r->text == text) {
        int x = 0;
        for (int c = 1; c < r->rect.left; ++c) x += g.ColWidth(c);
        int w = 0;
        for (int c = r->rect.left; c <= r->rect.right; ++c) w += g.ColWidth(c);
        return {x, x + w};
      }
    return {-1, -1};
  }
  TFastGrid g;
  std::string before;
};

TEST_F(ColumnBorderTest, BorderMovesInTheRowsOnlyAndUndoesAsOneStep) {
  for (int delta : {20, -20}) {
    SCOPED_TRACE(delta);
    g.MoveColumnBorderInRows(1, delta, 2, 3);
    EXPECT_EQ(g.MaxCol(), 5);
    for (int row : {2, 3}) {
      EXPECT_EQ(Edges(row, "a" + std::to_string(row)), std::make_pair(0, 64 + delta));
      EXPECT_EQ(Edges(row, "b" + std::to_string(row)), std::make_pair(64 + delta, 128));
    }
    for (int row : {1, 4}) {
      EXPECT_EQ(Edges(row, "a" + std::to_string(row)), std::make_pair(0, 64));
      EXPECT_EQ(Edges(row, "b" + std::to_string(row)), std::make_pair(64, 128));
      EXPECT_EQ(Edges(row, "c" + std::to_string(row)), std::make_pair(128, 192));
    }
    // Every cell of the moved rows is found where it is drawn.
    const TFastRange* b2 = g.RangeAt(delta > 0 ? 3 : 2, 2);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->text, "b2");
    g.Undo();
    EXPECT_EQ(g.TemplateText(g.WholeGrid(), true), before);
    EXPECT_EQ(g.MaxCol(), 4);
  }
}

TEST_F(ColumnBorderTest, EmptyCellsAndRangesReachingOutsideTheRows) {
  g.DestroyRange(g.RangeAt(1, 2));  // row 2 column 1 empty
  g.MergeCells({2, 3, 2, 4});       // b3 reaches row 4, outside the rows moved
  g.MoveColumnBorderInRows(1, 30, 2, 3);
  EXPECT_EQ(Edges(2, "b2"), std::make_pair(94, 128));
  EXPECT_EQ(g.RangeAt(1, 2), g.RangeAt(2, 2));  // the empty cell covers up to the new border
  EXPECT_EQ(Edges(3, "b3"), std::make_pair(64, 128));  // left as it was
  g.MoveColumnBorderInRows(g.MaxCol(), 10, 1, 4);  // the last border has no column after it
  EXPECT_EQ(g.MaxCol(), 5);
}

TEST_F(ColumnBorderTest, SplitColumnKeepsWidenedRangesFindable) {
  g.SplitColumn(4);
  ASSERT_EQ(g.MaxCol(), 5);
  ASSERT_NE(g.RangeAt(5, 1), nullptr);
  EXPECT_EQ(g.RangeAt(5, 1)->text, "d1");
}

}  // namespace
}  // namespace vexa
