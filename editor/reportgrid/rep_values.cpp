/*
 * Turns typed cell text into stored values and renders numbers through pictures. A picture is
 * split into sections at semicolons outside quotes, and each section is parsed into tokens and
 * digit counts. FormatPicture picks the section by sign, rounds to its maximum decimals, trims
 * optional zeros and lays the digits over the tokens in RenderSection. FormatNumberCell reuses
 * that parse. When the value has more fraction digits than the section allows, it renders only the
 * integer part and splices the full fraction in.
 */
#include "editor/reportgrid/rep_values.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/resolvePeriod.h"

namespace vexa {
namespace {

// One section of a number picture, taken apart.
struct Section {
  enum Kind { Digit0, DigitHash, Point, Literal };
  struct Token {
    Kind kind;
    std::string text;  // literals only
  };
  std::vector<Token> tokens;
  // "#,##0.00" gives intPlaceholders 4, minIntDigits 1, minDecimals and maxDecimals 2, and
  // grouping true; "#0#" gives minIntDigits 2.
  int intPlaceholders = 0;
  int minIntDigits = 0;  // placeholders from the first "0" to the point
  // minDecimals is the position of the last "0" after the point, so "0.0#0" always shows three
  // decimals.
  int minDecimals = 0;
  int maxDecimals = 0;
  bool grouping = false;
};

Section ParseSection(std::string_view s) {
  Section sec;
  bool afterPoint = false;
  bool seenZero = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos) end = s.size();
      sec.tokens.push_back({Section::Literal, std::string(s.substr(i + 1, end - i - 1))});
      i = end;
    } else if (c == '0' || c == '#') {
      sec.tokens.push_back({c == '0' ? Section::Digit0 : Section::DigitHash, {}});
      if (afterPoint) {
        ++sec.maxDecimals;
        if (c == '0') sec.minDecimals = sec.maxDecimals;
      } else {
        ++sec.intPlaceholders;
        if (c == '0') seenZero = true;
        if (seenZero) ++sec.minIntDigits;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
      sec.tokens.push_back({Section::Point, {}});
    } else if (c == ',') {
      if (!afterPoint) sec.grouping = true;
    } else {
      if (!sec.tokens.empty() && sec.tokens.back().kind == Section::Literal)
        sec.tokens.back().text += c;
      else
        sec.tokens.push_back({Section::Literal, std::string(1, c)});
    }
  }
  return sec;
}

std::vector<std::string_view> SplitSections(std::string_view picture) {
  std::vector<std::string_view> out;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(picture.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(picture.substr(start));
  return out;
}

// Writes the section with the given digits: `intDigits` without leading zeros
// (empty for zero), `fracDigits` already cut to what is shown.
std::string RenderSection(const Section& sec, std::string intDigits, const std::string& fracDigits,
                          int minIntDigits) {
  while (static_cast<int>(intDigits.size()) < minIntDigits) intDigits.insert(0, "0");
  // Example "(###) ##-##" with 123456: seven placeholders for six digits give excess -1, so the
  // first "#" stays empty and the rest fill in order, giving "(12) 34-56". A positive excess is
  // written at the first placeholder, so no digit is lost.
  const int n = static_cast<int>(intDigits.size());
  const int excess = n - sec.intPlaceholders;
  std::string out;
  auto putDigit = [&](int p) {
    out += intDigits[p];
    int remaining = n - p - 1;
    // Grouping counts the digits still to come: in 1234567 a space follows the 1 and the 4, giving
    // "1 234 567".
    if (sec.grouping && remaining > 0 && remaining % 3 == 0) out += ' ';
  };
  auto putIntegerRun = [&](int from, int to) {
    for (int p = std::max(from, 0); p < to; ++p) putDigit(p);
  };
  int intIndex = 0, fracIndex = 0;
  bool afterPoint = false, integerWritten = false;
  for (const Section::Token& t : sec.tokens) {
    switch (t.kind) {
      case Section::Literal: out += t.text; break;
      case Section::Point:
        // When the point comes before any integer placeholder, the whole integer is written here.
        // The point is left out when no fraction digits remain, so 3 in "0.##" shows "3".
        if (!integerWritten) putIntegerRun(0, n), integerWritten = true;
        afterPoint = true;
        if (!fracDigits.empty()) out += '.';
        break;
      case Section::Digit0:
      case Section::DigitHash:
        if (afterPoint) {
          // Placeholders beyond the fraction digits write nothing, since fracDigits has already
          // been cut to the section's rules.
          if (fracIndex < static_cast<int>(fracDigits.size())) out += fracDigits[fracIndex];
          ++fracIndex;
        } else {
          if (intIndex == 0) putIntegerRun(0, excess);
          int p = excess + intIndex;
          if (p >= 0 && p < n) putDigit(p);
          ++intIndex;
          if (intIndex == sec.intPlaceholders) integerWritten = true;
        }
        break;
    }
  }
  if (!integerWritten) {  // a picture without integer placeholders still shows the integer
    std::string digits;
    for (int p = 0; p < n; ++p) digits += intDigits[p];
    out.insert(0, digits);
  }
  return out;
}

// Splits a non-negative fixed text "123.4500" into integer digits without
// leading zeros and fraction digits.
void SplitFixed(const std::string& fixed, std::string& intDigits, std::string& fracDigits) {
  size_t point = fixed.find('.');
  intDigits = fixed.substr(0, point);
  fracDigits = point == std::string::npos ? "" : fixed.substr(point + 1);
  size_t nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? "" : intDigits.substr(nz);
}

struct Sections {
  Section positive;
  std::optional<Section> negative, zero;
};

Sections ParsePicture(std::string_view picture) {
  auto parts = SplitSections(picture);
  Sections s{ParseSection(parts[0]), {}, {}};
  if (parts.size() > 1 && !parts[1].empty()) s.negative = ParseSection(parts[1]);
  if (parts.size() > 2 && !parts[2].empty()) s.zero = ParseSection(parts[2]);
  return s;
}

bool IsWholeNumber(std::string_view t) {
  t = TrimView(t);
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  // At most eighteen digits, a count that always fits a signed 64-bit integer; a lone sign fails
  // as empty.
  if (t.empty() || t.size() > 18) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// "-12.5" or "12" after "," is read as the point: a plain decimal, no exponent.
bool IsPlainDecimal(std::string_view t) {
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  size_t point = t.find('.');
  std::string_view whole = t.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? "" : t.substr(point + 1);
  if (whole.empty() && frac.empty()) return false;
  for (char c : whole)
    if (c < '0' || c > '9') return false;
  for (char c : frac)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string NormaliseNumberInput(std::string_view input) {
  // The no-break space takes more than one byte, so it is removed as a string before the byte-wise
  // pass.
  std::string s = ReplaceAll(input, kNoBreakSpace, "");
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == ')' || c == '\'') continue;
    out += c == '(' ? '-' : c;
  }
  return out;
}

std::optional<double> CellNumber(std::string_view text) {
  std::string t(text);
  for (char& c : t)
    if (c == ',') c = '.';
  return ParseDecimal(t);
}

bool ValidateCellValue(int type, std::string_view value) {
  if (TrimView(value).empty()) return true;
  if (type == ctInteger || type == ctLabelInteger) return IsWholeNumber(value);
  if (IsFloatType(type)) return CellNumber(value).has_value();
  if (type == ctDate) {
    int y, m, d;
    return ParseShortDate(value, y, m, d);
  }
  return true;
}

std::string StoredCellValue(int type, std::string_view value) {
  if (!IsFloatType(type) || TrimView(value).empty()) return std::string(value);
  std::string t(value);
  for (char& c : t)
    if (c == ',') c = '.';
  if (!IsPlainDecimal(t)) return std::string(value);  // invalid input is saved as typed
  size_t point = t.find('.');
  // A value without a point gets one so the padding has a place to go: "7" in float1 becomes "7."
  // and then "7.0".
  if (point == std::string::npos) {
    t += '.';
    point = t.size() - 1;
  }
  int decimals = static_cast<int>(t.size() - point - 1);
  if (decimals < FloatDecimals(type)) t.append(FloatDecimals(type) - decimals, '0');
  return t;
}

std::string FormatPicture(double value, std::string_view picture) {
  if (picture.empty() || !std::isfinite(value)) return FormatGeneral(value);
  Sections s = ParsePicture(picture);
  const bool negative = value < 0;
  const Section* sec = negative && s.negative ? &*s.negative : &s.positive;
  std::string intDigits, fracDigits;
  // Rounding happens once, in FormatFixed, to maxDecimals; zeros beyond minDecimals are then
  // trimmed, so 3.14159 in "0.##" gives "3.14".
  SplitFixed(FormatFixed(std::fabs(value), sec->maxDecimals), intDigits, fracDigits);
  while (static_cast<int>(fracDigits.size()) > sec->minDecimals && !fracDigits.empty() &&
         fracDigits.back() == '0')
    fracDigits.pop_back();
  // Example 0.004 in "#,##0.00;(#,##0.00);-": FormatFixed gives "0.00", the integer is empty and
  // the fraction all zeros, so the zero section "-" is used.
  bool roundsToZero = intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
  // The zero section is rendered with its own minimum decimals as zeros, not with the value's
  // digits.
  if (roundsToZero && s.zero) return RenderSection(*s.zero, "", std::string(s.zero->minDecimals, '0'),
                                                   s.zero->minIntDigits);
  std::string out = RenderSection(*sec, intDigits, fracDigits, sec->minIntDigits);
  // A value that rounds to zero gets no "-": -0.001 in "0.00" shows "0.00".
  if (negative && !s.negative && !roundsToZero) out.insert(0, "-");
  return out;
}

std::string FormatNumberCell(std::string_view format, std::string_view value) {
  double v = CellNumber(value).value_or(0.0);
  if (format.empty() || !std::isfinite(v)) return FormatPicture(v, format);
  std::string general = FormatGeneral(std::fabs(v));
  if (general.find('E') != std::string::npos) return FormatPicture(v, format);
  size_t point = general.find('.');
  std::string fraction = point == std::string::npos ? "" : general.substr(point + 1);
  Sections s = ParsePicture(format);
  const bool negative = v < 0;
  const Section* sec = negative && s.negative ? &*s.negative : &s.positive;
  // Example "1.234" in a float2 picture: three fraction digits exceed maxDecimals 2, so the splice
  // below runs. "1.23" has two and is formatted normally.
  if (static_cast<int>(fraction.size()) <= sec->maxDecimals) return FormatPicture(v, format);

  // The fraction rule: the picture's integer part, then every fraction digit.
  std::string intDigits = general.substr(0, point);
  if (intDigits == "0") intDigits.clear();
  Section whole = *sec;
  whole.tokens.clear();
  int placeholders = 0;
  for (const Section::Token& t : sec->tokens) {
    if (t.kind == Section::Point) continue;
    bool digit = t.kind == Section::Digit0 || t.kind == Section::DigitHash;
    // Only the first intPlaceholders digit tokens are kept. The point and fraction placeholders
    // are dropped, while literals, even those after the point, stay.
    if (digit && ++placeholders > sec->intPlaceholders) continue;
    whole.tokens.push_back(t);
  }
  // At least one integer digit is forced, so a zero integer part shows: "0.001" in "#,##" renders
  // "0" and then gives "0.001".
  std::string out = RenderSection(whole, intDigits, "", std::max(whole.minIntDigits, 1));
  size_t lastDigit = out.find_last_of("0123456789");
  // For -1.234 with negative section "(#,##0.00)", the integer render is "(1)" and its last digit
  // is at index 1. Inserting ".234" after it gives "(1.234)".
  out.insert(lastDigit + 1, "." + fraction);
  if (negative && !s.negative) out.insert(0, "-");
  return out;
}

std::string FormatChunked(std::string_view format, std::string_view value) {
  if (format.empty() || format == "-") return std::string(value);
  std::vector<size_t> lengths;
  for (std::string_view piece : SplitView(format, ';')) {
    auto len = ParseInt(piece);
    if (!len || *len <= 0) return std::string(value);
    lengths.push_back(static_cast<size_t>(*len));
  }
  std::string out;
  size_t pos = 0;
  const size_t total = Utf8Length(value);
  for (size_t len : lengths) {
    // Lengths past the end of the value are ignored, so "3;3" on "123456" adds no empty chunk.
    if (pos >= total) break;
    out += kNoBreakSpace;
    out += Utf8Substr(value, pos, len);
    pos += len;
  }
  // Characters beyond the listed lengths form one last chunk: "3;3" on "1234567" ends with a
  // no-break space and "7".
  if (pos < total) {
    out += kNoBreakSpace;
    out += Utf8Substr(value, pos);
  }
  return out;
}

std::string FormatLabel(std::string_view format, std::string_view value) {
  auto n = ParseInt(format);
  if (!n || *n == 0) return std::string(value);
  if (*n < 0) return Utf8Substr(value, 0, static_cast<size_t>(-static_cast<int64_t>(*n)));
  // n is 1-based: "2" starts at character offset 1, so "Абвгд" gives "бвгд", and "1" gives the
  // whole text.
  return Utf8Substr(value, static_cast<size_t>(*n) - 1);
}

std::string CellHintText(bool refHints, bool formulaHints, std::string_view line,
                         std::string_view column, std::string_view formula, int lineId, int colId) {
  std::string hint;
  if (refHints) hint = "Стр." + std::string(line) + "; Гр." + std::string(column);
  if (formulaHints && !formula.empty()) {
    // "@:" and ":@" are replaced separately, so "[@:@]" with ids 7 and 4 gives "[7:4]".
    std::string f = ReplaceAll(formula, "@:", std::to_string(lineId) + ":");
    f = ReplaceAll(f, ":@", ":" + std::to_string(colId));
    if (!hint.empty()) hint += "\n";
    hint += f;
  }
  return hint;
}

}  // namespace vexa
