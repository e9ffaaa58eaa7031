#include "base/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace vexa {
namespace {

TEST(Numbers, ParsesDecimalsWithPointOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.5", 1.5}, {" -2 ", -2.0}, {"+.5", 0.5}, {"3.", 3.0}, {"1e3", 1000.0}, {"2.5E-1", 0.25},
      {"1,5", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"1 000", std::nullopt},
      {".", std::nullopt}, {"1e", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST(Numbers, ParsesIntegers) {
  EXPECT_EQ(ParseInt(" 42 "), 42);
  EXPECT_EQ(ParseInt("-7"), -7);
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInt("1.0"), std::nullopt);
  EXPECT_EQ(ParseIntDef("x", -1), -1);
}

TEST(Numbers, GeneralFormat) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"}, {-0.0, "0"}, {1, "1"}, {1.5, "1.5"}, {-2.25, "-2.25"}, {0.1 + 0.2, "0.3"},
      {100, "100"}, {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1.5e20, "1.5E20"},
      {0.0001, "0.0001"}, {0.00001, "1E-5"}, {1.0 / 3, "0.333333333333333"}, {2.0 / 3, "0.666666666666667"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.v), c.text) << c.v;
}

TEST(Numbers, FixedFormatRoundsTheDecimalText) {
  EXPECT_EQ(FormatFixed(2.675, 2), "2.68");
  EXPECT_EQ(FormatFixed(1.005, 2), "1.01");
  EXPECT_EQ(FormatFixed(-0.5, 0), "-1");
  EXPECT_EQ(FormatFixed(-0.004, 2), "0.00");
  EXPECT_EQ(FormatFixed(9.995, 2), "10.00");
  EXPECT_EQ(FormatFixed(1234.5, 0), "1235");
  EXPECT_EQ(FormatFixed(0.000123, 5), "0.00012");
  EXPECT_EQ(FormatFixed(1e20, 1), "100000000000000000000.0");
}

// Users run a Russian locale, whose decimal separator is a comma; numbers
// written and read by the program must not follow it.
TEST(Numbers, IgnoreTheProcessLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "scripts/setup generates ru_RU.UTF-8";
  EXPECT_EQ(FormatGeneral(2), "2");
  EXPECT_EQ(FormatGeneral(-3.5), "-3.5");
  EXPECT_EQ(FormatGeneral(1.5e-7), "1.5E-7");
  EXPECT_EQ(FormatFixed(3.5, 2), "3.50");
  EXPECT_EQ(FormatFixed(2.675, 2), "2.68");
  EXPECT_EQ(ParseDecimal("3.50"), 3.5);
  EXPECT_EQ(ParseDecimal("3,50"), std::nullopt);
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace vexa
