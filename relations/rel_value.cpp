/*
 * Implements the values of the tests language: truth, four-decimal fixed-point parsing, printing
 * and arithmetic, the comparison operators and LIKE patterns. Parsed numbers are held as value
 * times kFixedScale, and every arithmetic result is widened to __int128 and passed through
 * Checked, which throws ERelRuntimeError when it leaves the int64 range. CompareValues builds on
 * ParseFixed, FixedRound and FixedSub. LikeMatches splits a pattern into alternatives and scores
 * each one against the value's code points.
 */
#include "relations/rel_value.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numbers.h"
#include "base/utf8.h"

namespace vexa {
namespace {

// Largest magnitude a fixed-point value holds (about 9.2e14 units).
constexpr __int128 kFixedMax = INT64_MAX;

// The bound is symmetric, so INT64_MIN is rejected as well and negation of any result stays in
// range.
TFixed Checked(__int128 v) {
  if (v > kFixedMax || v < -kFixedMax) throw ERelRuntimeError("Переполнение при вычислении");
  return static_cast<TFixed>(v);
}

// Rounds v / d to an integer, halves away from zero.
__int128 DivRound(__int128 v, __int128 d) {
  // Works on magnitudes and restores the sign at the end, so halves round away from zero: 15/10
  // gives 2 and -15/10 gives -2.
  bool neg = (v < 0) != (d < 0);
  __int128 a = v < 0 ? -v : v;
  __int128 b = d < 0 ? -d : d;
  __int128 q = a / b;
  if ((a % b) * 2 >= b) ++q;
  return neg ? -q : q;
}

}  // namespace

// Only these exact texts are false, so "0.0" and " 0" are true.
bool IsTrueValue(std::string_view v) { return !v.empty() && v != "0" && v != "false"; }

std::optional<TFixed> ParseFixed(std::string_view text) {
  std::string_view t = TrimView(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  // Only one leading sign is taken; "-" alone has no digits and gives nothing.
  if (t[0] == '+' || t[0] == '-') neg = t[i++] == '-';
  __int128 units = 0;
  int digits = 0, fracDigits = 0;
  bool roundUp = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
    units = units * 10 + (t[i] - '0');
    // Checks the whole-number part digit by digit, so a 20-digit text is rejected before __int128
    // could overflow; the final scaled value is checked again below.
    if (units > kFixedMax) return std::nullopt;
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
      // Keeps four decimals in units and looks only at the fifth digit for rounding; later digits
      // are skipped. "1.23456" gives units 12345, and the 6 rounds it up to 12346.
      if (fracDigits < 4) {
        units = units * 10 + (t[i] - '0');
        ++fracDigits;
      } else if (fracDigits == 4) {
        roundUp = t[i] >= '5';
        ++fracDigits;
      }
    }
  }
  // Counts digits on both sides of the point, so ".5" parses as 5000 while "." and "-" give
  // nothing.
  if (digits == 0) return std::nullopt;
  // Anything left after the digits, such as "1e2" or "12abc", sends the whole trimmed text to
  // ParseDecimal. "1e2" becomes 100 * 10000 = 1000000, and a text ParseDecimal refuses gives
  // nothing.
  if (i < t.size()) {
    // Scientific notation is rare in report values; the double is precise enough.
    auto d = ParseDecimal(t);
    if (!d || std::fabs(*d) * kFixedScale >= 9.2e18) return std::nullopt;
    return static_cast<TFixed>(std::llround(*d * kFixedScale));
  }
  // Pads to four decimals: "2.5" has units 25 and one decimal, so it is multiplied by 10 three
  // times to 25000.
  for (int k = std::min(fracDigits, 4); k < 4; ++k) units *= 10;
  // Rounding applies to the magnitude before the sign, so "-0.00005" gives -1 (-0.0001).
  if (roundUp) ++units;
  if (units > kFixedMax) return std::nullopt;
  return static_cast<TFixed>(neg ? -units : units);
}

TFixed FixedOf(std::string_view text) { return ParseFixed(text).value_or(0); }

std::string FormatFixedGeneral(TFixed v) {
  bool neg = v < 0;
  // Takes the magnitude as unsigned so that INT64_MIN has one too.
  unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string out = std::to_string(a / kFixedScale);
  unsigned long long frac = a % kFixedScale;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // Left-pads the fraction to four places before trailing zeros are dropped: 12346 gives "1" and
    // "2346", printed as "1.2346"; -1 gives "0" and "0001", printed as "-0.0001".
    f.insert(0, 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return (neg && a != 0) ? "-" + out : out;
}

TFixed FixedAdd(TFixed a, TFixed b) { return Checked(static_cast<__int128>(a) + b); }
TFixed FixedSub(TFixed a, TFixed b) { return Checked(static_cast<__int128>(a) - b); }
// Divides the product by the scale and rounds halves away from zero: 1.5 * -2 is 15000 * -20000 /
// 10000 = -30000.
TFixed FixedMul(TFixed a, TFixed b) { return Checked(DivRound(static_cast<__int128>(a) * b, kFixedScale)); }

TFixed FixedDiv(TFixed a, TFixed b) {
  if (b == 0) throw ERelRuntimeError("Деление на ноль");
  // Scales the dividend first: 1 / 3 is 10000 * 10000 / 30000 = 3333.33, which rounds to 3333
  // (0.3333).
  return Checked(DivRound(static_cast<__int128>(a) * kFixedScale, b));
}

TFixed FixedRound(TFixed v, int decimals, bool halfEven) {
  static const TFixed steps[] = {10000, 1000, 100, 10, 1};
  // Decimals outside 0..4 are clamped; 4 or more leave the value as it is.
  TFixed step = steps[std::clamp(decimals, 0, 4)];
  if (step == 1) return v;
  // Floor division so that halves can be told apart on both sides of zero.
  TFixed q = v / step, r = v % step;
  // Makes the remainder non-negative. With -2.5 at 0 decimals, q = -2 and r = -5000 become q = -3
  // and r = 5000, so the half goes up to -2. With halfEven, q = -3 is odd, which also gives -2,
  // and 2.5 stays at 2.
  if (r < 0) --q, r += step;
  if (r * 2 > step || (r * 2 == step && (!halfEven || (q % 2 != 0)))) ++q;
  return Checked(static_cast<__int128>(q) * step);
}

TCompareResult CompareValues(TCompareOp op, std::string_view left, std::string_view right) {
  std::string_view lt = TrimView(left), rt = TrimView(right);
  // An empty side is the number 0, and a text side also counts as 0 in l and r. ln and rn keep
  // track of which sides really were numbers.
  std::optional<TFixed> ln = lt.empty() ? std::optional<TFixed>(0) : ParseFixed(lt);
  std::optional<TFixed> rn = rt.empty() ? std::optional<TFixed>(0) : ParseFixed(rt);
  TFixed l = ln.value_or(0), r = rn.value_or(0);
  TCompareResult res;
  auto numeric = [&](bool holds, TFixed diff) {
    res.holds = holds;
    res.diff = diff;
    res.hasDiff = true;
  };
  if (op == TCompareOp::Approx) {
    TFixed a = FixedRound(l, 2), b = FixedRound(r, 2);
    // The check uses values rounded to two decimals, but the reported difference is unrounded:
    // 10.004 against 10.01 rounds to 10.00 and 10.01, which are within 100 units, and the
    // difference is -0.006.
    numeric(std::llabs(a - b) <= 100, FixedSub(l, r));
    return res;
  }
  if (op == TCompareOp::RoundEq) {
    TFixed a = FixedRound(l, 0), b = FixedRound(r, 0);
    // Here the difference is between the rounded values: 2.5 against 2 gives 3 - 2 = 1.
    numeric(a == b, FixedSub(a, b));
    return res;
  }
  int cmp;
  if (ln && rn) {
    cmp = l < r ? -1 : (l > r ? 1 : 0);
  } else if (!ln && !rn) {
    // Neither side is a number, so the trimmed texts compare bytewise. l and r are both 0 then, so
    // any reported difference is 0.
    cmp = lt.compare(rt);
    cmp = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
  } else {
    // A number and a text: never equal; ordered by their numeric values.
    if (op == TCompareOp::Eq || op == TCompareOp::Ne) {
      res.holds = op == TCompareOp::Ne;
      // "1" = "a" fails with difference 1 - 0 = 1; "<>" holds and reports no difference.
      res.diff = op == TCompareOp::Eq ? FixedSub(l, r) : 0;
      res.hasDiff = op == TCompareOp::Eq;
      return res;
    }
    cmp = l < r ? -1 : (l > r ? 1 : 0);
  }
  switch (op) {
    case TCompareOp::Eq: numeric(cmp == 0, FixedSub(l, r)); break;
    // "<>" never reports a difference.
    case TCompareOp::Ne: res.holds = cmp != 0; break;
    case TCompareOp::Lt: numeric(cmp < 0, FixedSub(l, r)); break;
    case TCompareOp::Le: numeric(cmp <= 0, FixedSub(l, r)); break;
    // For ">" and ">=" the difference is r - l, so it is positive by the amount the order fails
    // by: 9 > 10 gives 1, and 2 >= 2.5 gives 0.5.
    case TCompareOp::Gt: numeric(cmp > 0, FixedSub(r, l)); break;
    case TCompareOp::Ge: numeric(cmp >= 0, FixedSub(r, l)); break;
    default: break;
  }
  return res;
}

namespace {

// One alternative of a LIKE pattern, matched with the counters the language
// has always used: p the position in the value, h the hits, and inside a
// group g its start, b the hits of the current branch, m the best branch.
bool LikeAlternative(const std::vector<char32_t>& value, std::string_view alt) {
  // Each ordinary pattern byte, "*" included, takes one position of the value, and the alternative
  // holds when every position taken was a hit. Characters of the value past the end of the pattern
  // are never looked at, so "12*" matches "1234".
  size_t p = 0, h = 0, g = 0, b = 0, m = 0;
  bool inGroup = false;
  for (char c : alt) {
    if (c == '(') {
      // Every branch of a group restarts at the group's start g. Only the best branch's hits m are
      // added to h, and p stays where the last branch ended.
      g = p, b = 0, m = 0, inGroup = true;
    } else if (c == '|' || c == ',') {
      m = std::max(m, b), b = 0, p = g;
    } else if (c == ')') {
      m = std::max(m, b), h += m, inGroup = false;
    } else {
      ++p;
      // The pattern is longer than the value. p has already moved past h, so the result is false:
      // "1" against "12*" stops with p = 2 and h = 1.
      if (p > value.size()) break;
      // Each pattern byte is compared with one decoded code point of the value.
      if (c == '*' || static_cast<char32_t>(static_cast<unsigned char>(c)) == value[p - 1]) {
        if (inGroup) ++b; else ++h;
      }
    }
  }
  // Worked example: "(01|02)5" against "035". The branches score 1 and 1, so h is 1 while p is 2,
  // and the final "5" makes p = 3 and h = 2, so there is no match.
  return p == h;
}

}  // namespace

bool LikeMatches(std::string_view value, std::string_view pattern) {
  std::string_view v = TrimView(value);
  std::vector<char32_t> cps;
  // The value is trimmed and decoded to code points, so " 12 " is matched as "12".
  for (size_t pos = 0; pos < v.size();) cps.push_back(Utf8Next(v, pos));
  for (std::string_view alt : SplitView(pattern, ';')) {
    // An empty alternative matches any value: "1;" matches "9".
    if (alt.empty() || LikeAlternative(cps, alt)) return true;
  }
  return false;
}

}  // namespace vexa
