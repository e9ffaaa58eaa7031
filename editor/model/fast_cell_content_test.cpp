// What a plain grid shows in a cell, and the user's paste and Delete on it.
#include <gtest/gtest.h>

#include "editor/model/fast_clipboard.h"
#include "editor/model/fastgrids.h"

namespace vexa {
namespace {

TEST(CellContent, ClipboardTextSplitsIntoRowsAndFields) {
  using Rows = std::vector<std::vector<std::string>>;
  const struct {
    const char* text;
    Rows rows;
  } cases[] = {
      {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a\tb\nc", {{"a", "b"}, {"c"}}},               // LF alone, no final break
      {"x\t\ty", {{"x", "", "y"}}},                    // an empty field keeps its place
      {"1\t2\r\n \r\n ", {{"1", "2"}, {" "}}},         // a report grid's copy: the final space goes
      {"", {}},
      {"\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitClipboardText(c.text), c.rows) << c.text;
}

TEST(CellContent, PasteSetsTextsSkipsCoveredCellsAndUndoesAsOneStep) {
  TFastGrid g;
  g.SetSize(4, 4);
  g.MergeCells({2, 2, 3, 2});
  g.SetText(g.RangeAt(2, 2), "merged");
  const std::string before = g.TemplateText(g.WholeGrid(), true);
  ASSERT_TRUE(g.PasteText({1, 2}, "a\tb\tc\td\te\r\nf\t\tg\r\n"));
  EXPECT_EQ(g.RangeAt(1, 2)->text, "a");
  EXPECT_EQ(g.RangeAt(2, 2)->text, "b");               // the merged range's anchor
  EXPECT_EQ(g.RangeAt(2, 2)->rect, (TGridRect{2, 2, 3, 2}));  // "c" fell on a covered cell
  EXPECT_EQ(g.RangeAt(4, 2)->text, "d");               // "e" lies past the last column
  EXPECT_EQ(g.RangeAt(2, 3, true), nullptr);           // an empty field creates no cell
  EXPECT_EQ(g.RangeAt(3, 3)->text, "g");
  g.Undo();
  EXPECT_EQ(g.TemplateText(g.WholeGrid(), true), before);
  EXPECT_FALSE(g.PasteText({9, 9}, "x"));
  EXPECT_FALSE(g.PasteText({1, 1}, ""));
}

TEST(CellContent, LookOfAPlainCellIsItsTextFillAndLevel) {
  TFastGrid g;
  TFastRange* r = g.EnsureRange({1, 1, 1, 1});
  r->text = "x";
  r->level = 2;
  g.ChangeRangeStyle(r, [](TFastStyle& s) { s.bg_color = 0x123456; });
  const TCellLook look = g.CellLook(*g.RangeAt(1, 1));
  EXPECT_EQ(look.text, "x");
  EXPECT_EQ(look.fill, 0x123456);
  EXPECT_EQ(look.marks, unsigned(cmLevelDots));
}

}  // namespace
}  // namespace vexa
