/*
 * Expands "@" tokens in report text into Russian period names counted from a base date, and parses
 * and displays DD.MM.YY(YY) date cells. ResolvePeriodText reads each token's digits, letters and
 * optional naming character. TokenDate shifts the base by years, quarters or months, normalises it
 * with Correct and returns YYYYMMDD text, which PeriodName turns into a month, quarter, year or
 * date name. FormatDateCell checks the value with ParseShortDate, then uses a named layout or a
 * letter picture.
 */
#include "editor/resolvePeriod.h"

#include <cstdint>
#include <cstdio>

#include "base/numbers.h"
#include "base/utf8.h"

namespace vexa {

namespace {

// Index = month number; 0 and 12 are both December so that month arithmetic
// landing on 0 still names a month.
const char* const kMonthNominative[13] = {"Декабрь", "Январь", "Февраль", "Март",     "Апрель",
                                          "Май",     "Июнь",   "Июль",    "Август",   "Сентябрь",
                                          "Октябрь", "Ноябрь", "Декабрь"};
const char* const kMonthGenitive[13] = {"Декабря", "Января", "Февраля", "Марта",    "Апреля",
                                        "Мая",     "Июня",   "Июля",    "Августа",  "Сентября",
                                        "Октября", "Ноября", "Декабря"};
// Indexed by month / 3: months 1 and 2 give 0, which names quarter IV, and month 12 gives 4.
const char* const kRomanQuarter[5] = {"IV", "I", "II", "III", "IV"};

const char* const kShortMonth[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                     "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const kShortDay[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char* const kLongDay[7] = {"воскресенье", "понедельник", "вторник", "среда",
                                 "четверг",     "пятница",     "суббота"};

// The sign stays outside the zero padding: Pad(-5, 2) is "-05".
std::string Pad(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

std::string Year(int64_t y) { return Pad(y, 2); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Ymd {
  int64_t y = 2009, m = 12, d = 31;
};

// Base date DD.MM.YYYY: day before the first ".", month up to the second,
// year after it. A text without dots is all year ("2016" is 31.12.2016).
Ymd ParseBase(std::string_view period) {
  Ymd r;
  std::string_view day, month, rest = period;
  size_t p1 = rest.find('.');
  if (p1 != std::string_view::npos) {
    day = rest.substr(0, p1);
    rest = rest.substr(p1 + 1);
  }
  size_t p2 = rest.find('.');
  if (p2 != std::string_view::npos) {
    month = rest.substr(0, p2);
    rest = rest.substr(p2 + 1);
  }
  // Each missing or unreadable part falls back on its own, so "5.2016" is read as day 5 with no
  // month, giving 5.12.2016.
  r.d = ParseIntDef(day, 31);
  r.m = ParseIntDef(month, 12);
  r.y = ParseIntDef(rest, 2009);
  return r;
}

// Brings the month into 1..12 (carrying whole years) and fits the day so that
// a month-end date stays a month end.
void Correct(Ymd& v) {
  // Months are counted from year 0, so a month below 1 borrows from the year: 2016 with month -3
  // gives 2015, month 9. The division below rounds toward minus infinity for negative totals.
  int64_t total = v.y * 12 + (v.m - 1);
  int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
  v.y = y;
  v.m = total - y * 12 + 1;
  switch (v.m) {
    case 4: case 6: case 9: case 11:
      if (v.d > 30) v.d = 30;
      break;
    case 2:
      // Here every fourth year is a leap year: a day of 30 or 31 becomes 29. In other years any
      // day over 28 becomes 28.
      if (v.y % 4 == 0) {
        if (v.d >= 30) v.d = 29;
      } else if (v.d > 28) {
        v.d = 28;
      }
      break;
    default:
      // In 31-day months any day from 28 on becomes 31, so 28.02 moved by one month gives 31.03.
      if (v.d > 27) v.d = 31;
  }
}

std::string Internal(const Ymd& v) { return Pad(v.y, 4) + Pad(v.m, 2) + Pad(v.d, 2); }

// Digits beyond this many years or months name no period anyone reports on;
// saturating keeps the arithmetic defined.
constexpr int64_t kMaxOffset = 1000000;

std::string TokenDate(const Ymd& base, std::string_view digits, std::string_view letters) {
  std::string_view token = letters;
  if (digits.empty()) {
    if (token == "same") return Internal({base.y - 1, base.m, base.d});
    if (token == "period") return Internal(base);
    if (token == "yb") return Internal({base.y - 1, 12, 31});
    if (token == "pyb") return Internal({base.y - 2, 12, 31});
    if (token == "ppyb") return Internal({base.y - 3, 12, 31});
  }
  int64_t n = 0;
  // Once n reaches kMaxOffset it stops growing, so it never exceeds ten times that limit and 3 * n
  // stays far inside int64_t.
  for (char c : digits) n = n >= kMaxOffset ? kMaxOffset : n * 10 + (c - '0');
  Ymd v = base;
  auto has = [&](char c) { return letters.find(c) != std::string_view::npos; };
  // Letters combine: "1ym" on 31.12.2016 moves back one year and one month, and Correct turns day
  // 31 into 30, giving "20151130".
  if (has('y')) v.y -= n;
  if (has('Y')) v.y += n;
  if (has('k')) v.m -= 3 * n;
  if (has('K')) v.m += 3 * n;
  if (has('m')) v.m -= n;
  if (has('M')) v.m += n;
  Correct(v);
  return Internal(v);
}

std::string Dmy(int64_t d, int64_t m, int64_t y) { return Pad(d, 2) + "." + Pad(m, 2) + "." + Year(y); }

}  // namespace

std::string ResolvePeriodText(std::string_view period, std::string_view text) {
  if (text.find('@') == std::string_view::npos) return std::string(text);
  const Ymd base = ParseBase(period);
  std::string result;
  size_t at;
  // Token form: "@", digits, ASCII letters, then optionally ";" and one character that picks the
  // naming. With base "31.12.2016", "@1y;Y" gives "2015 г.".
  while ((at = text.find('@')) != std::string_view::npos) {
    result.append(text.substr(0, at));
    text.remove_prefix(at + 1);
    size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) ++i;
    std::string_view digits = text.substr(0, i);
    size_t j = i;
    while (j < text.size() && IsAsciiLetter(text[j])) ++j;
    std::string_view letters = text.substr(i, j - i);
    std::string_view letter;
    if (j < text.size() && text[j] == ';') {
      ++j;
      if (j < text.size()) {
        size_t k = j;
        // Utf8Next steps over the whole character, so a multi-byte letter is taken intact; only a
        // one-byte letter matches a case in PeriodName, and others give the date form.
        Utf8Next(text, k);
        letter = text.substr(j, k - j);
        j = k;
      }
    }
    text.remove_prefix(j);
    result += PeriodName(TokenDate(base, digits, letters), letter);
  }
  result.append(text);
  return result;
}

std::string PeriodName(std::string_view date, std::string_view letter) {
  auto part = [&](size_t pos, size_t len, int fallback) {
    return pos < date.size() ? ParseIntDef(date.substr(pos, len), fallback) : fallback;
  };
  // Reads fixed positions of YYYYMMDD; a text too short for a part uses that part's default.
  const int y = part(0, 4, 2009), m = part(4, 2, 12), d = part(6, 2, 31);
  if (m < 0 || m > 12) return Dmy(d, m, y);
  // Quarters are those completed by month m: May gives 1, June to August 2, and January and
  // February 0, which is named as the fourth quarter of the previous year.
  const int q = m / 3;
  const std::string yyyy = Year(y), prev = Year(y - 1);
  const std::string g = " г.";
  const char l = letter.size() == 1 ? letter[0] : '\0';
  switch (l) {
    case 'm':
      return std::string(kMonthNominative[m]) + " " + yyyy + g;
    case 'M':
      if (m == 1) return std::string(kMonthNominative[m]) + " " + yyyy + g;
      return std::string("Январь-") + kMonthNominative[m] + " " + yyyy + g;
    case 'D':
    case 'd':
      return std::to_string(d) + " " + kMonthGenitive[m] + " " + yyyy + g;
    case 'y':
    case 'Y':
      return yyyy + g;
    case 'k':
      return q >= 1 ? std::to_string(q) + " кв. " + yyyy + g : "4 кв. " + prev + g;
    case 'K':
      return q >= 1 ? std::to_string(q) + " квартал " + yyyy + g : "4 квартал " + prev + g;
    case 'v':
      return std::string(kRomanQuarter[q]) + " кв. " + (q >= 1 ? yyyy : prev) + g;
    case 'V':
      return std::string(kRomanQuarter[q]) + " квартал " + (q >= 1 ? yyyy : prev) + g;
    case 'p':
    case 'P': {
      const bool longForm = l == 'P';
      switch (q) {
        // These name the span from the start of the year: months 3–5 "1 кв.", 6–8 "1 пг.", 9–11 "9
        // мес." and 12 the year. Months 1–2 name the whole previous year.
        case 0: return prev + g;
        case 1: return (longForm ? "1 квартал " : "1 кв. ") + yyyy + g;
        case 2: return (longForm ? "1 полугодие " : "1 пг. ") + yyyy + g;
        case 3: return (longForm ? "9 месяцев " : "9 мес. ") + yyyy + g;
        default: return yyyy + g;
      }
    }
    default:
      return Dmy(d, m, y);
  }
}

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// 0 = Sunday.
int DayOfWeek(int y, int m, int d) {
  static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the previous year, so a leap day falls at the end of
  // the counted year. 31.03.2016 gives 4, a Thursday.
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

std::string FormatPicture(std::string_view format, int y, int m, int d) {
  std::string out;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const char c = format[i];
    const char lc = c | 0x20;
    if (c == '"' || c == '\'') {
      size_t end = format.find(c, i + 1);
      if (end == std::string_view::npos) end = format.size();
      out.append(format.substr(i + 1, end - i - 1));
      // An unclosed quote copies the rest of the format, and end + 1 then ends the loop.
      i = end + 1;
      continue;
    }
    if (lc == 'd') {
      // One "d" gives the day, two the padded day, three the short weekday and four or more the
      // full one. "m" runs work the same way, with the short and nominative month names.
      size_t n = run('d');
      if (n == 1) out += std::to_string(d);
      else if (n == 2) out += Pad(d, 2);
      else if (n == 3) out += kShortDay[DayOfWeek(y, m, d)];
      else out += kLongDay[DayOfWeek(y, m, d)];
      i += n;
    } else if (lc == 'm') {
      size_t n = run('m');
      if (n == 1) out += std::to_string(m);
      else if (n == 2) out += Pad(m, 2);
      else if (n == 3) out += kShortMonth[m - 1];
      else out += kMonthNominative[m];
      i += n;
    } else if (lc == 'y') {
      size_t n = run('y');
      // One or two "y" give the last two digits and more give four, so "dd/mm/yy" on 5.3.2016
      // gives "05.03.16".
      out += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
      i += n;
    } else if (c == '/') {
      out += '.';
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

bool ParseShortDate(std::string_view text, int& year, int& month, int& day) {
  std::string_view t = TrimView(text);
  int parts[3] = {0, 0, 0};
  int widths[3] = {0, 0, 0};
  int k = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '.') {
      if (widths[k] == 0) return false;
      if (i == t.size()) break;
      if (++k > 2) return false;
    } else if (IsDigit(t[i])) {
      if (++widths[k] > 4) return false;
      parts[k] = parts[k] * 10 + (t[i] - '0');
    } else {
      return false;
    }
  }
  // There must be exactly three parts. Day and month take at most two digits; the year takes up to
  // four.
  if (k != 2 || widths[0] > 2 || widths[1] > 2 ) return false;
  int y = parts[2];
  // A one- or two-digit year below 50 becomes 20xx and from 50 on 19xx, so "01.02.49" is 2049 and
  // "01.02.50" is 1950.
  if (widths[2] <= 2) y += y < 50 ? 2000 : 1900;
  if (y < 1 || parts[1] < 1 || parts[1] > 12 || parts[0] < 1 || parts[0] > DaysInMonth(y, parts[1])) return false;
  year = y;
  month = parts[1];
  day = parts[0];
  return true;
}

std::string FormatDateCell(std::string_view format, std::string_view value) {
  if (value.empty()) return "-";
  int y, m, d;
  if (!ParseShortDate(value, y, m, d)) return "-";
  const std::string yyyy = Pad(y, 4);
  const std::string g = " г.";
  const std::string full = "\"" + Pad(d, 2) + "\" " + kMonthGenitive[m] + " " + yyyy + g;
  // A quarter end is the last day of March, June, September or December.
  const bool quarterEnd = d == DaysInMonth(y, m) && m % 3 == 0;
  if (SameText(format, "dd mmmmmm yyyy")) return full;
  if (SameText(format, "mmm yyyy")) return std::string(kMonthNominative[m]) + " " + yyyy + g;
  if (SameText(format, "mmm-mmm yyyy")) return std::string("Январь-") + kMonthNominative[m] + " " + yyyy + g;
  if (SameText(format, "mmm-mmm yyy")) return std::string("Январь-") + kMonthNominative[m] + " " + yyyy;
  if (SameText(format, "period")) {
    if (!quarterEnd) return full;
    static const char* const names[4] = {"1-й квартал ", "1-е полугодие ", "9 месяцев ", ""};
    // m / 3 - 1 maps March to 0 and December to 3, whose empty prefix leaves just the year;
    // 30.06.2016 gives "1-е полугодие 2016 г.".
    return names[m / 3 - 1] + yyyy + g;
  }
  if (SameText(format, "kv-i yyyy") || SameText(format, "kv yyyy")) {
    if (!quarterEnd) return full;
    const bool ordinal = SameText(format, "kv-i yyyy");
    return std::to_string(m / 3) + (ordinal ? "-й квартал " : " квартал ") + yyyy + g;
  }
  return FormatPicture(format, y, m, d);
}

}  // namespace vexa
