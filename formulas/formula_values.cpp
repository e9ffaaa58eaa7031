#include "formulas/formula_values.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"
#include "formulas/formula_tokens.h"

namespace vexa {

namespace {

// Guards the fixed format against absurd exponents ("1E-300").
constexpr int kMaxDecimals = 30;

std::string ZeroToEmpty(std::string s) { return s == "0" ? std::string() : s; }

bool IsPlainDecimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (digits == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  return i == s.size();
}

}  // namespace

double FormulaNumber(std::string_view value) { return ParseDecimal(value).value_or(0.0); }

int DecimalPlaces(std::string_view value) {
  std::string_view t = TrimView(value);
  if (!ParseDecimal(t)) return 0;
  size_t dot = t.find('.');
  size_t e = t.find_first_of("eE");
  int frac = 0;
  if (dot != std::string_view::npos) {
    size_t end = e == std::string_view::npos ? t.size() : e;
    frac = static_cast<int>(end - dot - 1);
  }
  if (e != std::string_view::npos) {
    // ParseDecimal accepted the text, so the exponent is [+|-]digits.
    std::string_view exp = t.substr(e + 1);
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    int value = 0;
    if (std::from_chars(exp.data(), exp.data() + exp.size(), value).ec != std::errc()) {
      value = !exp.empty() && exp.front() == '-' ? -kMaxDecimals : kMaxDecimals;  // too long to matter
    }
    frac -= value;
  }
  return std::clamp(frac, 0, kMaxDecimals);
}

namespace {

// Sums of plain decimals are computed on whole numbers of their smallest
// unit when every figure fits in 14 digits: the same text as through
// doubles (the rounding error of a double stays far below half a unit of the
// last decimal there), without parsing and formatting through the shortest
// decimal text of a double at every step of a long sum.
constexpr int64_t kExactLimit = 100000000000000;  // 10^14

struct TScaled {
  int64_t units = 0;  // in 10^-places
  int places = 0;
};

// A plain decimal ("-12.50", "+3", ".5", blanks around it) of at most 14
// digits, or nothing but blanks (0, as FormulaNumber reads it); nothing for
// anything else (exponents, text, more digits).
std::optional<TScaled> ScaledDecimal(std::string_view text) {
  std::string_view t = TrimView(text);
  if (t.empty()) return TScaled{};
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  TScaled out;
  int digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 14) return std::nullopt;
    out.units = out.units * 10 + (c - '0');
    if (point) ++out.places;
  }
  if (digits == 0) return std::nullopt;
  if (negative) out.units = -out.units;
  return out;
}

// `units` of 10^-places as FormatFixed writes the number with `places`
// decimals; `units` is not 0.
std::string UnitsText(int64_t units, int places) {
  const bool negative = units < 0;
  uint64_t magnitude = negative ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units);
  std::string digits = std::to_string(magnitude);
  if (static_cast<int>(digits.size()) <= places) digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
  std::string out = negative ? "-" : "";
  out += digits.substr(0, digits.size() - static_cast<size_t>(places));
  if (places > 0) out += "." + digits.substr(digits.size() - static_cast<size_t>(places));
  return out;
}

std::optional<std::string> ExactSum(std::string_view a, std::string_view b) {
  const std::optional<TScaled> x = ScaledDecimal(a), y = ScaledDecimal(b);
  if (!x || !y) return std::nullopt;
  const int places = std::max(x->places, y->places);
  int64_t units[2] = {x->units, y->units};
  const int own[2] = {x->places, y->places};
  for (int k = 0; k < 2; ++k) {
    // Below 10^14 before each step, so a step cannot overflow.
    if (units[k] >= kExactLimit || units[k] <= -kExactLimit) return std::nullopt;
    for (int p = own[k]; p < places; ++p) {
      units[k] *= 10;
      if (units[k] >= kExactLimit || units[k] <= -kExactLimit) return std::nullopt;
    }
  }
  const int64_t sum = units[0] + units[1];
  if (sum >= kExactLimit || sum <= -kExactLimit) return std::nullopt;
  if (sum == 0) return std::string();
  return UnitsText(sum, places);
}

}  // namespace

std::string DecimalAdd(std::string_view a, std::string_view b) {
  if (std::optional<std::string> exact = ExactSum(a, b)) return *exact;
  double sum = FormulaNumber(a) + FormulaNumber(b);
  if (sum == 0) return {};
  std::string text = FormatFixed(sum, std::max(DecimalPlaces(a), DecimalPlaces(b)));
  if (FormulaNumber(text) == 0) return {};
  return text;
}

std::string ApplyOperator(int kind, std::string_view a, std::string_view b) {
  switch (kind) {
    case ftPlus:
      return DecimalAdd(a, b);
    case ftMinus:
      return ZeroToEmpty(FormatGeneral(FormulaNumber(a) - FormulaNumber(b)));
    case ftMul:
      return ZeroToEmpty(FormatGeneral(FormulaNumber(a) * FormulaNumber(b)));
    case ftDiv: {
      double d = FormulaNumber(b);
      if (d == 0) return {};
      return ZeroToEmpty(FormatGeneral(FormulaNumber(a) / d));
    }
    case ftConcat:
      return ZeroToEmpty(std::string(a) + std::string(b));
    default:
      break;
  }
  double x = FormulaNumber(a);
  double y = FormulaNumber(b);
  bool r = false;
  switch (kind) {
    case ftLess: r = x < y; break;
    case ftGreater: r = x > y; break;
    case ftLessEqual: r = x <= y; break;
    case ftGreaterEqual: r = x >= y; break;
    case ftEqual: r = x == y; break;
    case ftNotEqual: r = x != y; break;
    default: return {};
  }
  return r ? "1" : "";
}

std::string PadDecimals(std::string value, int decimals) {
  if (decimals <= 0 || value.empty() || !IsPlainDecimal(value)) return value;
  size_t dot = value.find('.');
  if (dot == std::string::npos) {
    value += '.';
    dot = value.size() - 1;
  }
  size_t have = value.size() - dot - 1;
  if (have < static_cast<size_t>(decimals)) value.append(static_cast<size_t>(decimals) - have, '0');
  return value;
}

bool TemplateMatch(std::string_view pattern, std::string_view value) {
  if (value.empty()) return pattern.empty();
  if (pattern.empty()) return true;
  // Values are mostly ASCII codes; decode only when they are not.
  std::vector<char32_t> wide;
  const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    for (size_t i = 0; i < value.size();) wide.push_back(Utf8Next(value, i));
  }
  const size_t length = ascii ? value.size() : wide.size();
  auto at = [&](size_t i) -> char32_t { return ascii ? static_cast<unsigned char>(value[i]) : wide[i]; };
  const bool endsWithDot = pattern.back() == '.';
  size_t p = 0, h = 0, g = 0, b = 0, m = 0;
  bool inGroup = false;
  for (char c : pattern) {
    switch (c) {
      case '(':
        g = p, b = 0, m = 0, inGroup = true;
        break;
      case '|':
      case ',':
        m = std::max(m, b), b = 0, p = g;
        break;
      case ')':
        m = std::max(m, b), h += m, inGroup = false;
        break;
      case '.':
        return p == h && length == h;
      default: {
        ++p;
        if (p > length && !endsWithDot) return false;
        bool hit = c == '*' || (p <= length && at(p - 1) == static_cast<unsigned char>(c));
        if (hit) ++(inGroup ? b : h);
        break;
      }
    }
  }
  return p == h;
}

}  // namespace vexa
