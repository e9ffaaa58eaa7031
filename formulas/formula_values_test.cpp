/*
 * Tests the text arithmetic of formulas. DecimalAdd is compared with a reference that goes through
 * doubles and FormatFixed, using fixed edge values and thousands of generated decimals.
 * ApplyOperator, PadDecimals and TemplateMatch are checked against tables of expected text. Each
 * failing check prints its operands, so the case can be found directly in the output.
 */
#include "formulas/formula_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/numbers.h"

#include "formulas/formula_tokens.h"

namespace vexa {
namespace {

// Sums of plain decimals take a shorter way than through doubles; it must
// give the same text, digit for digit, wherever it is taken.
TEST(FormulaValuesTest, DecimalAddAgreesWithTheSumThroughDoubles) {
  // The reference adds the two read numbers and formats the sum with the larger decimal count of
  // the operands. A zero sum, or a text that reads back as zero, becomes "" as DecimalAdd's result
  // does. For example, "1.5" and "-1.50" sum to 0 and give "".
  const auto throughDoubles = [](std::string_view a, std::string_view b) {
    const double sum = FormulaNumber(a) + FormulaNumber(b);
    if (sum == 0) return std::string();
    std::string text = FormatFixed(sum, std::max(DecimalPlaces(a), DecimalPlaces(b)));
    return FormulaNumber(text) == 0 ? std::string() : text;
  };
  std::vector<std::string> values = {"", " ", "0", "-0", "0.00", "1", "-1", "+3", ".5", "-.5", "5.", "0.1",
                                     "0.2", "0.3", "1.005", "2.675", "-2.675", "99999999999999", "-99999999999999",
                                     "9999999999999.9", "0.00000000000001", "12345678901234", "1234567890123.45",
                                     "0.30000000000000004", "1E+2", "abc", " 7 ", "100.10", "-100.1"};
  // A fixed seed makes every run generate the same values, so a failing pair can be reproduced.
  uint64_t state = 12345;
  const auto next = [&state] {
    // This is a 64-bit linear congruential step that wraps modulo 2^64 as unsigned arithmetic.
    // Only the high bits are returned.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  for (int n = 0; n < 3000; ++n) {
    const int places = static_cast<int>(next() % 5);
    // The whole part lies in -999999999..999999999, and a separate draw chooses its sign.
    const int64_t whole = static_cast<int64_t>(next() % 1000000000) * (next() % 2 ? 1 : -1);
    std::string v = std::to_string(whole);
    if (places > 0) {
      // frac is a number below 100000 padded on the left to five digits (42 -> "00042"). Only its
      // first `places` digits are kept, so with places 2 the fraction becomes ".00".
      std::string frac = std::to_string(next() % 100000);
      frac.insert(0, 5 - frac.size(), '0');
      v += "." + frac.substr(0, static_cast<size_t>(places));
    }
    values.push_back(v);
  }
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    // Each value is paired with its neighbour, with one of the last 29 values and with one of the
    // 29 fixed edge values (i % 29 is 0..28). This way every generated number meets the
    // hand-written cases.
    for (size_t j : {i + 1, values.size() - 1 - i % 29, i % 29}) {
      EXPECT_EQ(DecimalAdd(values[i], values[j]), throughDoubles(values[i], values[j])) << values[i] << " + " << values[j];
    }
  }
  // A long running sum, as an address over a list adds its cells.
  std::string sum, reference;
  // The sum starts at 29 to skip the fixed edge values. Over about 3000 additions, any drift
  // between the two ways shows up as a difference at the end.
  for (size_t i = 29; i < values.size(); ++i) {
    sum = DecimalAdd(sum, values[i]);
    reference = throughDoubles(reference, values[i]);
  }
  EXPECT_EQ(sum, reference);
}

// Each row gives the operator token, the two operands and the expected text. The rows cover zero
// results becoming "", unreadable text read as 0, a zero or blank divisor giving "", and
// comparisons giving "1" or "". Only addition keeps trailing decimals: "1.10" - "0.1" gives "1".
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

// Blank values, text, "#N/A func" and the exponent form "1E20" come back unchanged. A value that
// already has more decimals than asked is never shortened ("3.567" with 2 stays as it is).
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

// A plain pattern matches as a prefix ("12" matches "123"), while a trailing "." requires the
// value to end there. "*" takes exactly one character ("01*" rejects "01"). "(2|3)" and "(2,3)"
// each choose one character. "*" counts the two-byte letter "я" as one character.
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
