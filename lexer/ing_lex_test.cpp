/*
 * Tests of TIngLex, plus one of CommaText. Each fixture case starts from the same registered token
 * table. It loads text with SetText, then drives Accept, Expect, Require, Skip, Mark and Restore.
 * It checks token kinds and texts, line and column, and the position and message carried by
 * EIngLexException.
 */
#include "lexer/ing_lex.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

// The kind numbers only need to be distinct, nonzero and unequal to kLexNothing, since 0 is
// kLexEnd.
enum { kInt = 1, kString = 2, kIdent = 3, kFloat = 5, kPlus = 6, kOpen = 10, kClose = 11, kComma = 18 };

class LexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each pattern starts with \s*, so blanks before a token are consumed with it while the group
    // keeps only the token text; kInt is registered before kFloat so that only match length can
    // pick kFloat.
    lex.AddToken(R"(\s*(\d+))", kInt);
    lex.AddToken(R"(\s*(\d+\.\d+))", kFloat);
    lex.AddToken(R"(\s*\"([^\"]+)\")", kString);
    lex.AddToken(R"(\s*([A-Za-z][A-Za-z0-9_]*))", kIdent);
    lex.AddToken(R"(\s*(\+))", kPlus);
    lex.AddToken(R"(\s*(\())", kOpen);
    lex.AddToken(R"(\s*(\)))", kClose);
    lex.AddToken(R"(\s*(\,))", kComma);
  }
  TIngLex lex;
  TLexRec t;
};

// On "12.5" kInt matches 2 bytes and kFloat 4, so kFloat wins; on " 12" kFloat fails and kInt
// takes 3 bytes, giving the text "12".
TEST_F(LexTest, LongestMatchWinsAndGroupGivesTheText) {
  lex.SetText("12.5 12 \"a b\"");
  ASSERT_TRUE(lex.Accept({kInt, kFloat}, t));
  EXPECT_EQ(t.Kind, kFloat);
  EXPECT_EQ(t.Text, "12.5");
  ASSERT_TRUE(lex.Accept({kInt, kFloat}, t));
  EXPECT_EQ(t.Kind, kInt);
  EXPECT_EQ(t.Text, "12");
  ASSERT_TRUE(lex.Accept({kString}, t));
  EXPECT_EQ(t.Text, "a b");
  EXPECT_TRUE(lex.Accept({kLexEnd}, t));
}

// Both patterns match all 3 bytes of "abc", so only the order of the request decides; SetText
// resets the position between the two reads.
TEST_F(LexTest, EqualLengthKeepsTheEarlierKindOfTheRequest) {
  TIngLex l2;
  l2.AddToken(R"(\s*([a-z]+))", 40);
  l2.AddToken(R"(\s*(abc))", 41);
  l2.SetText("abc");
  ASSERT_TRUE(l2.Accept({41, 40}, t));
  EXPECT_EQ(t.Kind, 41);
  l2.SetText("abc");
  ASSERT_TRUE(l2.Accept({40, 41}, t));
  EXPECT_EQ(t.Kind, 40);
}

// Before "a" is read, kLexEnd fails; afterwards only blank or tab-only lines remain, which count
// as the end.
TEST_F(LexTest, EndKindOnlyAtTheEndAndAfterBlankLines) {
  lex.SetText("a\n   \n\t\n");
  EXPECT_FALSE(lex.Accept({kLexEnd}, t));
  ASSERT_TRUE(lex.Accept({kIdent}, t));
  EXPECT_TRUE(lex.Accept({kLexEnd}, t));
  EXPECT_EQ(t.Kind, kLexEnd);
  lex.SetText("");
  EXPECT_TRUE(lex.Accept({kLexEnd}, t));
}

// kLexNothing succeeds without consuming anything only when kInt fails on "x"; in the second
// request it comes first, yet kIdent's match wins.
TEST_F(LexTest, NothingKindOnlyWhenNoOtherKindMatches) {
  lex.SetText("x");
  ASSERT_TRUE(lex.Accept({kInt, kLexNothing}, t));
  EXPECT_EQ(t.Kind, kLexNothing);
  EXPECT_EQ(lex.Col(), 1);  // nothing consumed
  ASSERT_TRUE(lex.Accept({kLexNothing, kIdent}, t));
  EXPECT_EQ(t.Kind, kIdent);
}

TEST_F(LexTest, ExpectReportsPositionPatternsAndTheRestOfTheLine) {
  lex.SetText("a+ )");
  ASSERT_TRUE(lex.Expect({kIdent}, t));
  ASSERT_TRUE(lex.Expect({kPlus}, t));
  EXPECT_EQ(lex.Col(), 3);
  try {
    lex.Expect({kIdent, kComma}, t);
    FAIL() << "no exception";
  } catch (const EIngLexException& e) {
    EXPECT_EQ(e.Line(), 0);
    EXPECT_EQ(e.Col(), 3);
    // The second pattern is quoted because it holds a comma; the found part is the rest of the
    // line from column 3, its leading blank included.
    EXPECT_EQ(e.Text(), "Ожидается [\\s*([A-Za-z][A-Za-z0-9_]*),\"\\s*(\\,)\"] найдено  )");
    EXPECT_EQ(std::string(e.what()), "Syntax error at line 0 col 3 " + e.Text());
  }
  EXPECT_EQ(lex.Col(), 3);  // a failed Accept consumes nothing either
  EXPECT_FALSE(lex.Accept({kIdent}, t));
  EXPECT_EQ(lex.Col(), 3);
}

TEST_F(LexTest, ExpectAtTheEndSaysTheEndWasReached) {
  lex.SetText("a");
  lex.Require({kIdent});
  try {
    lex.Require({kInt});
    FAIL() << "no exception";
  } catch (const EIngLexException& e) {
    EXPECT_EQ(e.Text(), "Ожидается [\\s*(\\d+)]. Достигнут конец текста");
    EXPECT_EQ(e.Line(), 1);
  }
}

TEST_F(LexTest, FoundTextIsCutAt255Characters) {
  std::string ya;
  for (int i = 0; i < 300; ++i) ya += "я";
  lex.SetText("(" + ya);
  lex.Require({kOpen});
  try {
    lex.Require({kInt});
    FAIL();
  } catch (const EIngLexException& e) {
    const std::string found = "найдено ";
    std::string tail = e.Text().substr(e.Text().find(found) + found.size());
    // Each "я" is two UTF-8 bytes, so 255 characters are 510 bytes.
    EXPECT_EQ(tail, ya.substr(0, 255 * 2));
    EXPECT_EQ(e.Col(), 2);  // columns count characters
  }
}

TEST_F(LexTest, MarkAndRestoreAcrossLines) {
  lex.SetText("a b\n\n c d");
  lex.Require({kIdent});
  lex.Mark();
  lex.Require({kIdent});  // b, moves to the next line
  lex.Require({kIdent});  // c, on line 2
  EXPECT_EQ(lex.Line(), 2);
  lex.Restore();
  EXPECT_EQ(lex.Line(), 0);
  EXPECT_EQ(lex.Col(), 2);
  ASSERT_TRUE(lex.Accept({kIdent}, t));
  EXPECT_EQ(t.Text, "b");
  lex.Mark();
  lex.DropMark();
  lex.Restore();  // empty stack: no effect
  ASSERT_TRUE(lex.Accept({kIdent}, t));
  EXPECT_EQ(t.Text, "c");
}

// Re-registering the kInt pattern text under 77 moves it to kind 77, so kInt no longer matches
// "5".
TEST_F(LexTest, ReRegisteringChangesTheKindOnly) {
  lex.AddToken(R"(\s*(\d+))", 77);
  lex.SetText("5");
  EXPECT_FALSE(lex.Accept({kInt}, t));
  try {
    lex.Require({77, kComma});
  } catch (const EIngLexException&) {
    FAIL() << "pattern lost";
  }
  lex.SetText("x");
  try {
    lex.Require({77});
    FAIL();
  } catch (const EIngLexException& e) {
    EXPECT_EQ(e.Text(), "Ожидается [\\s*(\\d+)] найдено x");  // listed once
  }
}

// With "i" the Cyrillic pattern matches upper-case text, while "and" without it fails on "AND"; a
// malformed pattern and an unknown modifier both throw.
TEST_F(LexTest, ModifierIIgnoresCaseAlsoForCyrillic) {
  TIngLex l2;
  l2.AddToken(R"(\s*(сумма))", 50, "i");
  l2.AddToken(R"(\s*(and))", 51);
  l2.SetText("СУММА AND");
  EXPECT_TRUE(l2.Skip({50}));
  EXPECT_FALSE(l2.Skip({51}));
  EXPECT_THROW(l2.AddToken("(", 52), std::invalid_argument);
  EXPECT_THROW(l2.AddToken("a", 52, "q"), std::invalid_argument);
}

// A 0xFF byte matches no pattern, and Accept returns false rather than throwing, at the start or
// after "1 ".
TEST_F(LexTest, InvalidUtf8DoesNotMatchButDoesNotFail) {
  lex.SetText(std::string("\xff") + "1");
  EXPECT_FALSE(lex.Accept({kInt, kIdent}, t));
  lex.SetText(std::string("1 \xff"));
  ASSERT_TRUE(lex.Accept({kInt}, t));
  EXPECT_FALSE(lex.Accept({kInt}, t));
}

TEST(CommaTextTest, QuotesItemsThatNeedIt) {
  EXPECT_EQ(CommaText({"a", "b c", "d,e", "q\"x", "t\tx"}), "a,\"b c\",\"d,e\",\"q\"\"x\",\"t\tx\"");
  // With a tab delimiter the comma in "a,b" causes no quoting, while the blank in "c d" still
  // does.
  EXPECT_EQ(CommaText({"a,b", "c d"}, '\t'), "a,b\t\"c d\"");
}

}  // namespace
}  // namespace vexa
