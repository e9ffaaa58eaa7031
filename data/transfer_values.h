#pragma once
// Value helpers of transfer and consolidation: decimal addition of cell
// texts, period texts and period markers.

#include <string>
#include <string_view>

namespace vexa {

// Adds two cell texts as decimal numbers with "." as separator (blank or
// unreadable text counts as 0), exactly to four decimals. The sum carries as
// many decimals as the longer input had after its "."; a zero sum is "".
std::string AddDecimals(std::string_view a, std::string_view b);

struct TPeriodDate {
  int day = 31;
  int month = 12;
  int year = 2009;
};

// "day.month.year"; each part that is missing or not a whole number takes
// the default 31, 12 or 2009.
TPeriodDate ParsePeriod(std::string_view text);

// Resolves a marker against the period. Markers that do not start with "@"
// or "<" are returned unchanged; otherwise the first character is kept, the
// expression before the first ";" becomes a date (YYYYMMDD) and the rest
// after ";" is kept: "@1k;x" with 30.06.2009 gives "@20090331;x".
std::string ResolveMarker(std::string_view marker, const TPeriodDate& period);

}  // namespace vexa
