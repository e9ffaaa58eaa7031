#include "base/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace vexa {

std::optional<double> ParseDecimal(std::string_view text) {
  std::string_view t = TrimView(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++expDigits;
    if (expDigits == 0) return std::nullopt;
    i = j;
  }
  if (i != t.size()) return std::nullopt;
  std::string s(t);
  if (s[0] == '+') s.erase(0, 1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int32_t> ParseInt(std::string_view text) {
  std::string_view t = TrimView(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  int32_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

int32_t ParseIntDef(std::string_view text, int32_t fallback) { return ParseInt(text).value_or(fallback); }

std::string FormatGeneral(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buf[64];
  // %.*e gives the digits rounded to `precision` significant places.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
  std::string s(buf);
  size_t e = s.find('e');
  int exp = std::atoi(s.c_str() + e + 1);
  std::string mant = s.substr(0, e);
  bool neg = mant[0] == '-';
  if (neg) mant.erase(0, 1);
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exp >= -4 && exp < precision) {
    if (exp < 0) {
      out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else if (static_cast<int>(digits.size()) <= exp + 1) {
      out = digits + std::string(static_cast<size_t>(exp + 1) - digits.size(), '0');
    } else {
      out = digits.substr(0, static_cast<size_t>(exp + 1)) + "." + digits.substr(static_cast<size_t>(exp + 1));
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp);
  }
  return neg ? "-" + out : out;
}

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value) || std::isinf(value)) return FormatGeneral(value);
  if (decimals < 0) decimals = 0;
  // Round on the shortest decimal text that reads back as the value, so the
  // result agrees with what the user typed (2.675 -> 2.68), not with the
  // binary approximation (2.67499999...).
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, value);
    if (std::strtod(buf, nullptr) == value) break;
  }
  // buf now holds the shortest round-trip text; do decimal rounding on it.
  std::string s(buf);
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  int exp10 = 0;
  size_t epos = s.find_first_of("eE");
  if (epos != std::string::npos) {
    exp10 = std::atoi(s.c_str() + epos + 1);
    s.erase(epos);
  }
  size_t dot = s.find('.');
  std::string intPart = dot == std::string::npos ? s : s.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  std::string digits = intPart + frac;
  int pointPos = static_cast<int>(intPart.size()) + exp10;  // digits before the point
  if (pointPos < 0) {
    digits = std::string(static_cast<size_t>(-pointPos), '0') + digits;
    pointPos = 0;
  }
  if (static_cast<int>(digits.size()) < pointPos) digits += std::string(static_cast<size_t>(pointPos) - digits.size(), '0');
  int keep = pointPos + decimals;
  if (static_cast<int>(digits.size()) < keep) digits += std::string(static_cast<size_t>(keep) - digits.size(), '0');
  bool roundUp = static_cast<int>(digits.size()) > keep && digits[static_cast<size_t>(keep)] >= '5';
  digits.resize(static_cast<size_t>(keep));
  if (roundUp) {
    int i = keep - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<size_t>(i)] == '9') {
        digits[static_cast<size_t>(i)] = '0';
      } else {
        ++digits[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      ++pointPos;
    }
  }
  std::string ip = pointPos > 0 ? digits.substr(0, static_cast<size_t>(pointPos)) : "0";
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  std::string out = ip;
  if (decimals > 0) out += "." + digits.substr(static_cast<size_t>(pointPos));
  bool allZero = out.find_first_not_of("0.") == std::string::npos;
  return neg && !allZero ? "-" + out : out;
}

}  // namespace vexa
