#pragma once
// Period resolution: the "@" period expressions of template texts, the short
// Russian period names they produce, and the period displays of date cells.
//
// Pure functions over strings (UTF-8); no state, safe from any thread. None
// of them fails: unreadable input falls back to the defaults described below.

#include <string>
#include <string_view>

namespace vexa {

// Replaces every period expression of `text` ("@" + digits + letters, then an
// optional ";" and one format letter) by the period name it denotes relative
// to `period` (DD.MM.YYYY; a part that is not a number defaults to 31, 12 and
// 2009). Text without "@" comes back unchanged.
std::string ResolvePeriodText(std::string_view period, std::string_view text);

// The short name of an internal date YYYYMMDD in the style of one format
// letter ("m", "M", "D", "d", "y", "Y", "k", "K", "v", "V", "p", "P"; anything
// else, including an empty letter, gives DD.MM.YYYY). Parts that are not
// numbers default to 2009, 12 and 31. A month outside 0..12 has no name: such
// a date is shown as DD.MM.YYYY whatever the letter.
std::string PeriodName(std::string_view date, std::string_view letter);

// The display of a date cell's value: "-" for an empty or unreadable value;
// the period formats ("dd mmmmmm yyyy", "mmm yyyy", "mmm-mmm yyyy",
// "mmm-mmm yyy", "period", "kv-i yyyy", "kv yyyy", compared without regard to
// case); any other format is a date picture with d, dd, ddd, dddd, m, mm,
// mmm, mmmm, yy, yyyy and quoted literals.
std::string FormatDateCell(std::string_view format, std::string_view value);

// A date value as the program reads it: D.M.YYYY (one or two digits for day
// and month; a two-digit year is taken in the window 1950..2049), surrounding
// blanks allowed. False when it is not a real calendar date.
bool ParseShortDate(std::string_view text, int& year, int& month, int& day);

}  // namespace vexa
