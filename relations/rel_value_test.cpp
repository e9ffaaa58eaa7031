/*
 * Table-driven tests of the value functions: parsing and printing of fixed-point numbers, truth,
 * checked arithmetic, the comparison operators with their differences, LIKE patterns, and the pure
 * functions that CallPureFunction reaches.
 */
#include "relations/rel_value.h"

#include <gtest/gtest.h>

#include "relations/rel_functions.h"

namespace vexa {
namespace {

TEST(RelValue, FixedPointParsesAndPrintsInGeneralFormat) {
  struct Case {
    const char* text;
    std::optional<TFixed> fixed;
    const char* printed;
  } cases[] = {
      {"12", 120000, "12"},          {" 2.5 ", 25000, "2.5"},     {"-0.00005", -1, "-0.0001"},
      {"1.23456", 12346, "1.2346"},  {"abc", std::nullopt, "0"},  {"", std::nullopt, "0"},
      {"1e2", 1000000, "100"},       {"12345678901234567890", std::nullopt, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseFixed(c.text), c.fixed) << c.text;
    EXPECT_EQ(FormatFixedGeneral(FixedOf(c.text)), c.printed) << c.text;
  }
}

TEST(RelValue, TruthAndArithmetic) {
  EXPECT_FALSE(IsTrueValue(""));
  EXPECT_FALSE(IsTrueValue("0"));
  EXPECT_FALSE(IsTrueValue("false"));
  // Only the exact text "0" is false; "0.0" is true.
  EXPECT_TRUE(IsTrueValue("0.0"));
  EXPECT_TRUE(IsTrueValue("x"));
  // Four-decimal units make 0.1 + 0.2 exact.
  EXPECT_EQ(FormatFixedGeneral(FixedAdd(FixedOf("0.1"), FixedOf("0.2"))), "0.3");
  EXPECT_EQ(FormatFixedGeneral(FixedMul(FixedOf("1.5"), FixedOf("-2"))), "-3");
  EXPECT_EQ(FormatFixedGeneral(FixedDiv(FixedOf("1"), FixedOf("3"))), "0.3333");
  EXPECT_THROW(FixedDiv(1, 0), ERelRuntimeError);
  // Each factor is 9e15 units, so the scaled product, about 8.1e27 units, is far beyond the int64
  // range.
  EXPECT_THROW(FixedMul(FixedOf("900000000000"), FixedOf("900000000000")), ERelRuntimeError);
}

TEST(RelValue, ComparisonsFollowTheLanguageRules) {
  struct Case {
    TCompareOp op;
    const char* l;
    const char* r;
    bool holds;
    const char* diff;  // nullptr: no difference
  } cases[] = {
      {TCompareOp::Eq, "1", "1.0", true, "0"},
      {TCompareOp::Eq, "a ", "a", true, "0"},
      {TCompareOp::Eq, "1", "a", false, "1"},
      {TCompareOp::Ne, "1", "a", true, nullptr},
      {TCompareOp::Eq, "", "0", true, "0"},
      {TCompareOp::Eq, "7", "10", false, "-3"},
      {TCompareOp::Ne, "5", "5", false, nullptr},
      {TCompareOp::Lt, "10", "9", false, "1"},
      {TCompareOp::Gt, "9", "10", false, "1"},
      {TCompareOp::Ge, "2", "2.5", false, "0.5"},
      {TCompareOp::Le, "b", "a", false, "0"},
      {TCompareOp::Approx, "10.004", "10.01", true, "-0.006"},
      {TCompareOp::Approx, "10", "10.02", false, "-0.02"},
      {TCompareOp::RoundEq, "2.4", "2", true, "0"},
      {TCompareOp::RoundEq, "2.5", "2", false, "1"},
  };
  for (const auto& c : cases) {
    TCompareResult r = CompareValues(c.op, c.l, c.r);
    EXPECT_EQ(r.holds, c.holds) << c.l << " op" << int(c.op) << " " << c.r;
    EXPECT_EQ(r.hasDiff, c.diff != nullptr) << c.l << " " << c.r;
    if (c.diff) {
      EXPECT_EQ(FormatFixedGeneral(r.diff), c.diff) << c.l << " " << c.r;
    }
  }
}

// Covers prefix matching, groups with "|" and "," as separators, ";" alternatives including an
// empty one, a trimmed value, and an empty value that matches nothing.
TEST(RelValue, LikePatterns) {
  struct Case {
    const char* value;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"123", "12*", true},   {"1234", "12*", true},  {"1", "12*", false},   {"015", "(01|02)5", true},
      {"025", "(01|02)5", true}, {"035", "(01|02)5", false}, {"7", "1;7", true}, {"9", "1;7", false},
      {"9", "1;", true},      {" 12 ", "12", true},   {"13", "1*", true},    {"", "1", false},
      {"045", "(01,04)5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LikeMatches(c.value, c.pattern), c.matches) << c.value << " " << c.pattern;
}

TEST(RelFunctions, RoundingAndNumbers) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* result;
  } cases[] = {
      {"round", {"2.5"}, "3"},         {"round", {"-2.5"}, "-2"},         {"round", {"2.4"}, "2"},
      {"ROUND", {"2.345", "2"}, "2.35"}, {"round", {"2.345", "9"}, "2.345"}, {"round", {"x"}, "0"},
      {"cfgettwosigns", {"2.125"}, "2.12"}, {"cfgettwosigns", {"2.135"}, "2.14"},
      {"cfgettwosigns", {"2.1251"}, "2.13"}, {"abs", {"-12.5"}, "12.5"}, {"abs", {"7"}, "7"},
      {"abs", {"text"}, "text"},       {"normalize", {"ab -c d"}, "ABCD"}, {"uniform", {"a-b c"}, "A-BC"},
      {"length", {"Привет"}, "6"},     {"substring", {"Привет", "2", "3"}, "рив"},
      {"substr", {"abcdef", "3"}, "cdef"}, {"substr", {"abc"}, "abc"},   {"substr", {"abc", "2", "0"}, ""},
      {"DateToNum", {"01.01.2010"}, "40179"}, {"DateToNum", {"31.02.2010"}, "0"},
      {"DateToNum", {"x"}, "0"},       {"DateToNum", {"30.12.1899"}, "0"},
      {"regexp_like", {"ab12", "\\d+"}, "1"}, {"regexp_like", {"abc", "\\d"}, "0"},
      {"regexp_substr", {"code: 4711;", "(\\d+)"}, "4711"}, {"regexp_substr", {"abc", "b"}, ""},
      {"regexp_like", {"ABC", "abc"}, "0"}, {"regexp_like", {"abc", "abc"}, "1"},
  };
  for (const auto& c : cases) {
    auto r = CallPureFunction(c.name, c.args);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.result) << c.name << "(" << (c.args.empty() ? "" : c.args[0]) << ")";
  }
}

TEST(RelFunctions, BadArgumentsAreErrors) {
  // A start argument that is not a number throws, and so does a malformed regular expression.
  EXPECT_THROW(CallPureFunction("substring", {"abc", "x"}), ERelRuntimeError);
  EXPECT_THROW(CallPureFunction("regexp_like", {"abc", "("}), ERelRuntimeError);
  // InList gives no result from CallPureFunction, while inlistext is still reported as a built-in
  // name and an unknown name is not.
  EXPECT_FALSE(CallPureFunction("InList", {}));
  EXPECT_TRUE(IsBuiltinFunction("inlistext"));
  EXPECT_FALSE(IsBuiltinFunction("nosuch"));
}

}  // namespace
}  // namespace vexa
