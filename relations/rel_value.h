#pragma once
// Values of the tests language. Every value is a string; arithmetic works on
// fixed-point numbers with four decimals (the value times 10000, rounded), so
// that sums of money add up exactly.
//
// Truth: a value is true unless it is empty, "0" or "false".
// Numbers: text that ParseDecimal accepts (blanks around allowed). Text that
// is not a number counts as 0 in arithmetic. An empty (or blank) value is the
// number 0 in comparisons as well, so an empty cell equals a zero sum.
//
// Failures: division by zero and results outside the fixed-point range throw
// ERelRuntimeError with the message users see.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa {

// An error while tests run (conversion, division by zero, ...). It ends the
// run; the message is the text users see.
class ERelRuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TFixed = int64_t;  // value * 10000
inline constexpr TFixed kFixedScale = 10000;

bool IsTrueValue(std::string_view v);
inline std::string BoolValue(bool b) { return b ? "1" : "0"; }

// The fixed-point value of a number text; nothing when the text is not a
// number (an empty text is not a number here).
std::optional<TFixed> ParseFixed(std::string_view text);
// Not a number: 0.
TFixed FixedOf(std::string_view text);
// General number format: no trailing zeros, no "." for whole numbers.
std::string FormatFixedGeneral(TFixed v);

TFixed FixedAdd(TFixed a, TFixed b);
TFixed FixedSub(TFixed a, TFixed b);
TFixed FixedMul(TFixed a, TFixed b);
TFixed FixedDiv(TFixed a, TFixed b);  // throws on b == 0
// Rounds to `decimals` (0..4) places. Halves go up (toward +infinity) or,
// with `halfEven`, to the even neighbour.
TFixed FixedRound(TFixed v, int decimals, bool halfEven = false);

enum class TCompareOp { Eq, Ne, Lt, Gt, Le, Ge, Approx, RoundEq };

struct TCompareResult {
  bool holds = false;
  TFixed diff = 0;   // the difference the operator gives when it fails
  bool hasDiff = false;
};

// Compares two values by the language's rules: "=" and "<>" numerically when
// both sides are numbers, as trimmed text when neither is, never equal when
// only one is; "<", ">", "<=", ">=" the same way (a number and a text order
// by their numeric values); "==" within 0.01 after rounding both to two
// decimals; "===" equal after rounding both to integers.
TCompareResult CompareValues(TCompareOp op, std::string_view left, std::string_view right);

// LIKE patterns: digits, "*", "(", ")", "|", "," and ";". See rel_value.cpp.
bool LikeMatches(std::string_view value, std::string_view pattern);

}  // namespace vexa
