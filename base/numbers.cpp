#include "base/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>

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

namespace {

// Scientific digits of `value` in the C notation "d.ddde+XX", never through
// the process locale: a Russian locale would turn the point into a comma.
// Without a precision the shortest text that reads back as the value.
struct Scientific {
  std::string digits;  // mantissa digits without the point, no sign
  int exp10 = 0;
  bool negative = false;
};

Scientific ToScientific(double value, std::optional<int> precision) {
  char buf[64];
  std::to_chars_result r = precision ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, *precision)
                                     : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  Scientific out;
  size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  std::string_view exp = s.substr(e + 1);
  if (!exp.empty() && exp[0] == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), out.exp10);
  if (!mant.empty() && mant[0] == '-') {
    out.negative = true;
    mant.remove_prefix(1);
  }
  for (char c : mant) {
    if (c != '.') out.digits += c;
  }
  return out;
}

}  // namespace

std::string FormatGeneral(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  // Scientific with precision - 1 places gives the digits rounded to
  // `precision` significant places.
  Scientific sci = ToScientific(value, precision - 1);
  int exp = sci.exp10;
  std::string digits = std::move(sci.digits);
  bool neg = sci.negative;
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
  Scientific sci = ToScientific(value, std::nullopt);
  bool neg = sci.negative;
  std::string digits = std::move(sci.digits);
  int pointPos = sci.exp10 + 1;  // digits before the point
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
