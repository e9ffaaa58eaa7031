/*
 * Table-driven checks of the period functions declared in the header: each case gives a base (a
 * period or a cell format), an input and the exact expected output. Each table is run in a loop
 * that names the failing case. The cases cover offsets, clamping to month ends, defaults for
 * unreadable parts, and fallbacks for unknown letters.
 */
#include "editor/resolvePeriod.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

// One table row, used by both tables: `base` is the period for ResolvePeriodText and the cell
// format for FormatDateCell.
struct PeriodCase {
  const char* base;
  const char* text;
  const char* expected;
};

TEST(ResolvePeriodText, ExpressionsAgainstTheBaseDate) {
  // Day 31 is cut to the length of the target month: from 31.03.2016, @1m gives 29.02.2016 (a leap
  // year), but from 31.03.2017 it gives 28.02.2017. Lower-case m steps back and upper-case M steps
  // forward (@1M gives 30.04.2016). A bare "@" resolves to the base date itself, so "@@" yields it
  // twice, and an unknown format letter also falls back to DD.MM.YYYY.
  const PeriodCase cases[] = {
      {"31.03.2016", "за @period;k", "за 1 кв. 2016 г."},
      {"31.03.2016", "@same;D", "31 Марта 2015 г."},
      {"31.03.2016", "@yb", "31.12.2015"},
      {"31.03.2016", "@pyb;y", "2014 г."},
      {"31.03.2016", "@ppyb", "31.12.2013"},
      {"31.03.2016", "@1k;K", "4 квартал 2015 г."},
      {"31.03.2016", "@1m", "29.02.2016"},
      {"31.03.2016", "@1M", "30.04.2016"},
      {"31.03.2016", "@2M", "31.05.2016"},
      {"31.03.2017", "@1m", "28.02.2017"},
      {"30.06.2015", "@1m", "31.05.2015"},
      {"31.01.2016", "@1m;p", "2015 г."},
      {"31.03.2016", "@1y;m", "Март 2015 г."},
      {"31.03.2016", "@1Y;M", "Январь-Март 2017 г."},
      {"31.01.2016", "@period;M", "Январь 2016 г."},
      {"31.03.2016", "@1K;v", "II кв. 2016 г."},
      {"31.01.2016", "@period;V", "IV квартал 2015 г."},
      {"31.01.2016", "@period;k", "4 кв. 2015 г."},
      {"30.06.2016", "@period;p", "1 пг. 2016 г."},
      {"30.09.2016", "@period;P", "9 месяцев 2016 г."},
      {"31.12.2016", "@period;P", "2016 г."},
      {"31.03.2016", "@period;P", "1 квартал 2016 г."},
      {"05.03.2016", "@period;d", "5 Марта 2016 г."},
      {"31.03.2016", "@13m", "28.02.2015"},
      {"31.03.2016", "@12M", "31.03.2017"},
      {"31.03.2016", "@200m", "31.07.1999"},
      {"2016", "@period", "31.12.2016"},
      {"03.2016", "@period", "03.12.2016"},
      {"xx.yy.zz", "@period", "31.12.2009"},
      {"31.03.2016", "no expressions here", "no expressions here"},
      {"31.03.2016", "@@", "31.03.201631.03.2016"},
      {"31.03.2016", "@", "31.03.2016"},
      {"31.03.2016", "@period;", "31.03.2016"},
      {"31.03.2016", "@period;Ж!", "31.03.2016!"},
      {"31.03.2016", "(@period;y) и (@same;y)", "(2016 г.) и (2015 г.)"},
  };
  for (const auto& c : cases) {
    // Streaming the base and text into the failure names the row, since every row fails on this
    // same line.
    EXPECT_EQ(ResolvePeriodText(c.base, c.text), c.expected) << c.base << " " << c.text;
  }
}

TEST(PeriodName, DefaultsAndOutOfTableMonths) {
  // An empty date takes every default: year 2009, month 12, day 31.
  EXPECT_EQ(PeriodName("", "m"), "Декабрь 2009 г.");
  EXPECT_EQ(PeriodName("201600xx", ""), "31.00.2016");  // bad day -> 31, month 0 stays
  EXPECT_EQ(PeriodName("20161731", "m"), "31.17.2016");  // no name for month 17, no crash
  // Month 0 is inside 0..12, so it still gets a name: month 0 of 2016 is shown as the last quarter
  // of 2015.
  EXPECT_EQ(PeriodName("20160015", "k"), "4 кв. 2015 г.");
  // Offsets far beyond any reporting period stay defined.
  EXPECT_FALSE(ResolvePeriodText("31.03.2016", "@99999999999999999999999y").empty());
}

TEST(FormatDateCell, PeriodFormatsAndPictures) {
  // Period formats match regardless of case, as the "DD MMMMMM YYYY" row shows. "period" and "kv
  // yyyy" fall back to the day display when the date does not end a period (15.06, 29.06).
  // Impossible dates such as 31.02 and text that is not a date show "-".
  const PeriodCase cases[] = {
      {"dd mmmmmm yyyy", "31.03.2016", "\"31\" Марта 2016 г."},
      {"DD MMMMMM YYYY", "5.3.2016", "\"05\" Марта 2016 г."},
      {"mmm yyyy", "31.03.2016", "Март 2016 г."},
      {"mmm-mmm yyyy", "31.03.2016", "Январь-Март 2016 г."},
      {"mmm-mmm yyy", "31.03.2016", "Январь-Март 2016"},
      {"period", "31.03.2016", "1-й квартал 2016 г."},
      {"period", "30.06.2016", "1-е полугодие 2016 г."},
      {"period", "30.09.2016", "9 месяцев 2016 г."},
      {"period", "31.12.2016", "2016 г."},
      {"period", "15.06.2016", "\"15\" Июня 2016 г."},
      {"kv-i yyyy", "30.09.2016", "3-й квартал 2016 г."},
      {"kv-i yyyy", "31.12.2016", "4-й квартал 2016 г."},
      {"kv yyyy", "30.06.2016", "2 квартал 2016 г."},
      {"kv yyyy", "29.06.2016", "\"29\" Июня 2016 г."},
      {"DD.MM.YYYY", "1.2.2016", "01.02.2016"},
      {"d/m/yy", "01.02.2016", "1.2.16"},
      {"dddd, d mmmm yyyy 'г.'", "31.03.2016", "четверг, 31 Март 2016 г."},
      {"dd mmm", "31.03.2016", "31 мар"},
      {"dd.mm.yyyy", "", "-"},
      {"dd.mm.yyyy", "31.02.2016", "-"},
      {"dd.mm.yyyy", "not a date", "-"},
      {"dd.mm.yyyy", "31.03.16", "31.03.2016"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateCell(c.base, c.text), c.expected) << c.base << " " << c.text;
  }
}

}  // namespace
}  // namespace vexa
