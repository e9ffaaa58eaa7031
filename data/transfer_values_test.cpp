/*
 * Table-driven checks of decimal addition, period parsing with its defaults, and marker
 * resolution; each failure message names the inputs of its case.
 */
#include "data/transfer_values.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

// Values are rounded to four decimals before adding, so "0.00001" vanishes to "", while "-0.0001"
// keeps its sign and "abc" reads as 0.
TEST(TransferValues, DecimalAddition) {
  struct {
    const char* a;
    const char* b;
    const char* sum;
  } cases[] = {
      {"1.5", "2", "3.5"},     {"1", "-1", ""},        {"", "", ""},           {"abc", "2", "2"},
      {" 1.50 ", "2", "3.50"}, {"0.1", "0.2", "0.3"},  {"1.23456", "0", "1.23460"},
      {"-2.5", "1", "-1.5"},   {"10", "5", "15"},      {"0.00001", "", ""},    {"1.", "1", "2"},
      {"-0.0001", "0", "-0.0001"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddDecimals(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

// A part that is not a whole number takes its default alone: "15.x.2010" keeps its day and year
// and takes month 12.
TEST(TransferValues, PeriodTexts) {
  struct {
    const char* text;
    int d, m, y;
  } cases[] = {{"30.06.2009", 30, 6, 2009}, {"", 31, 12, 2009}, {"15.x.2010", 15, 12, 2010}, {"1.2", 1, 2, 2009}};
  for (const auto& c : cases) {
    TPeriodDate p = ParsePeriod(c.text);
    EXPECT_EQ(p.day, c.d) << c.text;
    EXPECT_EQ(p.month, c.m) << c.text;
    EXPECT_EQ(p.year, c.y) << c.text;
  }
}

// Year offsets clamp February by the target year: 29.02.2012 minus one year gives 28 February
// 2011, while minus four years keeps the 29th in 2008.
TEST(TransferValues, MarkerResolution) {
  struct {
    const char* marker;
    const char* period;
    const char* resolved;
  } cases[] = {
      {"@1k", "30.06.2009", "@20090331"},
      {"@same", "29.02.2008", "@20070229"},  // no day correction outside offsets
      {"plain", "30.06.2009", "plain"},
      {"#key", "30.06.2009", "#key"},
      {"@period;abc", "30.06.2009", "@20090630;abc"},
      {"@;code", "30.06.2009", "@;code"},
      {"@", "30.06.2009", "@"},
      {"<;0300", "30.06.2009", "<;0300"},
      {"<same;0100", "31.12.2009", "<20081231;0100"},
      {"@yb", "30.06.2009", "@20081231"},
      {"@begin", "30.06.2009", "@20081231"},
      {"@pyb", "30.06.2009", "@20071231"},
      {"@ppyb", "30.06.2009", "@20061231"},
      {"@1y", "29.02.2008", "@20070228"},
      {"@1y", "29.02.2012", "@20110228"},
      {"@4y", "29.02.2012", "@20080229"},
      {"@2m", "31.03.2009", "@20090131"},
      {"@1m", "31.03.2009", "@20090228"},
      {"@3m", "15.02.2009", "@20081115"},
      {"@12m", "15.02.2009", "@20080215"},
      {"@14m", "15.02.2009", "@20071215"},
      {"@1y3m", "31.12.2009", "@20081231"},  // combined forms take only the year
      {"@1k", "28.04.2009", "@20090131"},    // a day above 27 in a long month becomes 31
      {"@2k", "31.05.2009", "@20081130"},
  };
  // Each period text goes through ParsePeriod first, so its defaults apply here too.
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveMarker(c.marker, ParsePeriod(c.period)), c.resolved) << c.marker << " " << c.period;
  }
}

}  // namespace
}  // namespace vexa
