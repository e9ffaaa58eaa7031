/*
 * Pins down the code-point view of text: counting, cutting and reversing multibyte strings, bad
 * bytes passing through unchanged, Latin and Cyrillic case folding, trimming of blanks and
 * controls, and splitting that keeps empty pieces.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(Utf8, CountsReversesAndCutsByCodePoint) {
  // Ё and ж take two bytes each and € takes three, so the 9 bytes hold 5 code points.
  const std::string s = "Ёж-1€";
  EXPECT_EQ(Utf8Length(s), 5u);
  EXPECT_EQ(Utf8Reverse(s), "€1-жЁ");
  EXPECT_EQ(Utf8Substr(s, 1, 3), "ж-1");
  EXPECT_EQ(Utf8Substr(s, 3), "1€");
  // Start 9 lies past the 5 code points, so the cut is empty.
  EXPECT_EQ(Utf8Substr(s, 9, 2), "");
  EXPECT_EQ(Utf8CharAt(s, 4), "€");
  EXPECT_EQ(Utf8CharAt(s, 5), "");
  EXPECT_EQ(Utf8Reverse(Utf8Reverse(s)), s);
}

TEST(Utf8, InvalidBytesAreSingleCharacters) {
  // The literal is split so the hex escape \xFF does not swallow the b. \xC3 is followed by a
  // non-continuation byte, so both bad bytes count alone.
  const std::string bad = "a\xC3\xFF" "b";  // truncated sequence, stray byte
  EXPECT_FALSE(IsValidUtf8(bad));
  EXPECT_EQ(Utf8Length(bad), 4u);
  EXPECT_EQ(Utf8Reverse(Utf8Reverse(bad)), bad);
  EXPECT_EQ(Utf8Upper(bad), "A\xC3\xFF" "B");
  EXPECT_TRUE(IsValidUtf8("ёжик"));
}

TEST(Utf8, FoldsLatinAndCyrillicCase) {
  EXPECT_EQ(Utf8Upper("abc ёжик ґ"), "ABC ЁЖИК Ґ");
  EXPECT_EQ(Utf8Lower("ABC ЁЖИК Ї"), "abc ёжик ї");
  EXPECT_TRUE(SameText("ФОРМА1", "форма1"));
  EXPECT_TRUE(SameText("Ёлка", "ёЛКА"));
  EXPECT_FALSE(SameText("Ёлка", "Елка"));
  EXPECT_EQ(HashText("ЁЛКА"), HashText("ёлка"));
  EXPECT_LT(CompareText("a", "B"), 0);
  EXPECT_GT(CompareText("ab", "A"), 0);
  // The result is in bytes: five Cyrillic letters of two bytes each plus a space give 11.
  EXPECT_EQ(FindText("Форма ОТЧЁТ", "отчёт"), std::string("Форма ").size());
  EXPECT_TRUE(EndsWithText("data.XML", ".xml"));
  EXPECT_TRUE(StartsWithText("VexaTests", "vexa"));
}

TEST(Utf8, TrimsBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01\x1F "), "a b");
  EXPECT_EQ(Trim("\x7F" "x"), "\x7F" "x");  // DEL is not a blank
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(Trim("   "), "");
}

TEST(Utf8, SplitViewKeepsEmptyPieces) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(SplitView("a;;b;", ';'), (V{"a", "", "b", ""}));
  EXPECT_EQ(SplitView("", ';'), (V{""}));
  EXPECT_EQ(SplitView("abc", ';'), (V{"abc"}));
  EXPECT_EQ(SplitView(";", ';'), (V{"", ""}));
}

}  // namespace
}  // namespace vexa
