/*
 * Adds cell texts exactly by working on integers scaled by 10000, and turns period markers into
 * dates. ParsePeriod reads the report period, and ResolveMarker maps either a fixed word or an
 * offset in years, quarters and months from that period onto a YYYYMMDD text.
 */
#include "data/transfer_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/numbers.h"
#include "base/utf8.h"

namespace vexa {
namespace {

constexpr int64_t kScale = 10000;

// The value scaled by 10000 and rounded; 0 for blank, unreadable or
// out-of-range text.
int64_t Scaled(std::string_view text) {
  std::optional<double> v = ParseDecimal(text);
  if (!v || !std::isfinite(*v)) return 0;
  double scaled = std::round(*v * kScale);
  // Scaled values beyond 9e18 are dropped as 0, so the conversion stays within int64.
  if (std::fabs(scaled) > 9.0e18) return 0;
  return static_cast<int64_t>(scaled);
}

size_t Decimals(std::string_view text) {
  size_t dot = text.find('.');
  return dot == std::string_view::npos ? 0 : text.size() - dot - 1;
}

}  // namespace

std::string AddDecimals(std::string_view a, std::string_view b) {
  std::string_view ta = TrimView(a);
  std::string_view tb = TrimView(b);
  int64_t sum = Scaled(ta) + Scaled(tb);
  if (sum == 0) return {};
  // Negating through sum + 1 keeps the most negative int64 from overflowing.
  uint64_t magnitude = sum < 0 ? static_cast<uint64_t>(-(sum + 1)) + 1 : static_cast<uint64_t>(sum);
  std::string out = sum < 0 ? "-" : "";
  out += std::to_string(magnitude / kScale);
  std::string frac = std::to_string(magnitude % kScale);
  // Padding to four digits keeps place values: a magnitude of 10500 gives "1" and "0500", which
  // trims to "05", so the result is 1.05.
  frac.insert(0, 4 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  size_t decimals = std::max(Decimals(ta), Decimals(tb));
  // Trailing zeros come back up to the longer input's decimals: " 1.50 " + "2" gives "3.5", padded
  // to "3.50"; "1.23456" rounds to "1.2346" and pads to "1.23460".
  if (frac.size() < decimals) frac.append(decimals - frac.size(), '0');
  if (!frac.empty()) out += "." + frac;
  return out;
}

namespace {

// A whole number, or `fallback`.
int WholeOr(std::string_view text, int fallback) {
  std::optional<int32_t> v = ParseInt(text);
  return v ? *v : fallback;
}

// The number written before the first `letter` of the expression; 0 when the
// letter is absent or the text before it is no whole number.
int NumberBefore(std::string_view expr, char letter) {
  size_t p = expr.find(letter);
  return p == std::string_view::npos ? 0 : WholeOr(expr.substr(0, p), 0);
}

bool IsLeap(int year) { return year % 4 == 0; }

// NumberBefore reads from the start of the expression. For "1y3m" it takes 1 year, but the text
// before m is "1y3", which is no number, so combined forms move only the year.
TPeriodDate Offset(std::string_view expr, TPeriodDate d) {
  d.year -= NumberBefore(expr, 'y');
  d.month -= NumberBefore(expr, 'k') * 3 + NumberBefore(expr, 'm');
  if (d.month < 1) {
    // Wraps months below 1 into earlier years: 15.02 minus 3 months gives month -1, which means
    // one year back and month 11; minus 14 months gives -12, which means two years back and month
    // 12.
    d.year -= (-d.month) / 12 + 1;
    d.month = ((d.month - 1 + 132) % 12 + 12) % 12 + 1;
  }
  switch (d.month) {
    case 4: case 6: case 9: case 11:
      if (d.day > 30) d.day = 30;
      break;
    case 2:
      if (IsLeap(d.year) ? d.day > 29 : d.day > 28) d.day = IsLeap(d.year) ? 29 : 28;
      break;
    default:
      // In the remaining months a day above 27 becomes 31, so 28.04 minus one quarter gives 31.01.
      if (d.day > 27) d.day = 31;
  }
  return d;
}

std::string DateText(const TPeriodDate& d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

}  // namespace

TPeriodDate ParsePeriod(std::string_view text) {
  TPeriodDate p;
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.');
    parts[i] = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (dot == std::string_view::npos) break;
  }
  p.day = WholeOr(parts[0], 31);
  p.month = WholeOr(parts[1], 12);
  p.year = WholeOr(parts[2], 2009);
  return p;
}

std::string ResolveMarker(std::string_view marker, const TPeriodDate& period) {
  // Any other non-empty expression goes through Offset, and one without a y, k or m letter yields
  // the period date with only its day adjusted. The fixed words never adjust the day.
  if (marker.empty() || (marker[0] != '@' && marker[0] != '<')) return std::string(marker);
  std::string out(1, marker[0]);
  std::string_view rest = marker.substr(1);
  size_t semi = rest.find(';');
  std::string_view expr = rest.substr(0, semi);
  std::string_view remainder = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
  const TPeriodDate& p = period;
  if (expr == "same") {
    out += DateText({p.day, p.month, p.year - 1});
  } else if (expr == "period") {
    out += DateText(p);
  } else if (expr == "begin" || expr == "yb") {
    out += DateText({31, 12, p.year - 1});
  } else if (expr == "pyb") {
    out += DateText({31, 12, p.year - 2});
  } else if (expr == "ppyb") {
    out += DateText({31, 12, p.year - 3});
  } else if (!expr.empty()) {
    out += DateText(Offset(expr, p));
  }
  if (!remainder.empty()) out += ";" + std::string(remainder);
  return out;
}

}  // namespace vexa
