#include "formulas/formula_values.h"

#include <gtest/gtest.h>

#include "formulas/formula_tokens.h"

namespace vexa {
namespace {

TEST(FormulaValuesTest, Operators) {
  struct Case {
    int op;
    const char* a;
    const char* b;
    const char* result;
  } cases[] = {
      {ftPlus, "1.50", "2", "3.50"},   {ftPlus, "2", "-2", ""},       {ftPlus, "0.1", "0.2", "0.3"},
      {ftPlus, "abc", "1", "1"},       {ftPlus, "", "", ""},          {ftPlus, "1.5", "-1.50", ""},
      {ftPlus, "1.25", "1.250", "2.500"}, {ftPlus, "1.5E-3", "1", "1.0015"}, {ftPlus, "1E+2", "0.5", "100.5"},
      {ftMinus, "2", "2", ""},         {ftMinus, "5", "1.5", "3.5"},  {ftMinus, "1.10", "0.1", "1"},
      {ftMul, "2.5", "4", "10"},       {ftMul, "x", "4", ""},         {ftDiv, "5", "0", ""},
      {ftDiv, "5", "", ""},            {ftDiv, "1", "3", "0.333333333333333"},
      {ftConcat, "a", "b", "ab"},      {ftConcat, "0", "", ""},       {ftConcat, "1", "0", "10"},
      {ftLess, "2", "1", ""},          {ftLess, "1", "2", "1"},       {ftEqual, "1.0", "1", "1"},
      {ftNotEqual, "1", "2", "1"},     {ftGreaterEqual, "", "0", "1"}, {ftLessEqual, "3", "2", ""},
      {ftGreater, "10", "9", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyOperator(c.op, c.a, c.b), c.result) << c.a << " op" << c.op << " " << c.b;
  }
}

TEST(FormulaValuesTest, PadDecimals) {
  struct Case {
    const char* in;
    int decimals;
    const char* out;
  } cases[] = {{"3.5", 2, "3.50"}, {"3", 2, "3.00"}, {"3.567", 2, "3.567"}, {"", 2, ""},
               {"-1", 1, "-1.0"},  {"abc", 2, "abc"}, {"#N/A func", 2, "#N/A func"}, {"7", 0, "7"},
               {"1E20", 2, "1E20"}};
  for (const auto& c : cases) EXPECT_EQ(PadDecimals(c.in, c.decimals), c.out) << c.in;
}

TEST(FormulaValuesTest, TemplatePatterns) {
  struct Case {
    const char* pattern;
    const char* value;
    bool match;
  } cases[] = {
      {"12", "12", true},      {"12", "123", true},     {"12.", "12", true},     {"12.", "123", false},
      {"123", "12", false},    {"01*", "015", true},    {"01*", "01", false},    {"01*", "021", false},
      {"01.", "01", true},     {"01.", "011", false},   {"1(2|3).", "12", true}, {"1(2|3).", "13", true},
      {"1(2|3).", "14", false}, {"1(2,3)", "13", true}, {"", "x", true},         {"", "", true},
      {"1", "", false},        {"**.", "ab", true},     {"**.", "abc", false},   {"я", "я", false},
      {"*.", "я", true},       {"1*3.", "1я3", true},
  };
  for (const auto& c : cases) EXPECT_EQ(TemplateMatch(c.pattern, c.value), c.match) << c.pattern << " ~ " << c.value;
}

}  // namespace
}  // namespace vexa
