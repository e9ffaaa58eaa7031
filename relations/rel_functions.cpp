// Evaluates the built-in functions that need only their argument texts, with regular expressions
// compiled once and kept in one process-wide cache guarded by a mutex. CallPureFunction picks a
// function by name without regard to case and returns nothing for the names it does not handle, so
// the caller can go on to the functions that read data. IsBuiltinFunction accepts the full name
// list, the data functions included. Date parsing and integer-argument checking are exported for
// the runner too.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "relations/rel_functions.h"

#include <pcre2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "base/numbers.h"
#include "base/utf8.h"
#include "relations/rel_value.h"

namespace vexa {
namespace {

// The names IsBuiltinFunction accepts, including InList, external, find and the others that
// CallPureFunction does not evaluate.
const char* const kBuiltins[] = {"round", "regexp_like", "regexp_substr", "abs", "normalize", "cfgettwosigns",
                                 "InList", "InClone", "InListExt", "InCloneExt", "DateToNum", "substring",
                                 "substr", "length", "uniform", "external", "find"};

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

// Compiled patterns live for the life of the process. They are keyed by the
// exact pattern text: patterns differing only in letter case match
// differently and must not share one compiled expression.
pcre2_code* CompiledPattern(const std::string& pattern) {
  // The pointer handed out stays valid after the lock is released, because entries are never
  // erased and map nodes do not move.
  static std::mutex m;
  static std::map<std::string, CodePtr> cache;
  std::lock_guard lock(m);
  auto it = cache.find(pattern);
  if (it != cache.end()) return it->second.get();
  int err = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2_MATCH_INVALID_UTF lets subjects holding malformed UTF-8 be searched, instead of making
  // the match fail with an error.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
  // A pattern that fails to compile is never stored, so it throws again each time it is used.
  if (!code) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(err, msg, sizeof msg);
    throw ERelRuntimeError("Ошибка в регулярном выражении \"" + pattern + "\": " +
                           reinterpret_cast<const char*>(msg));
  }
  return cache.emplace(pattern, CodePtr(code)).first->second.get();
}

// Matches once; returns the first group (or nothing when no match).
bool RegexMatch(const std::string& subject, const std::string& pattern, std::string* group1) {
  pcre2_code* code = CompiledPattern(pattern);
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
  // A negative code means either no match or a matching error, and both give false. A code of 2 or
  // more means group 1 took part; ov[2] and ov[3] are its start and end offsets.
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md.get(), nullptr);
  if (rc < 0) return false;
  if (group1 && rc >= 2) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    if (ov[2] != PCRE2_UNSET) *group1 = subject.substr(ov[2], ov[3] - ov[2]);
  }
  return true;
}

// Missing arguments read as empty text.
std::string Arg(const std::vector<std::string>& a, size_t i) { return i < a.size() ? a[i] : std::string(); }

// Drops spaces, and hyphens too when dashes is set, then upper-cases the rest: normalize("ab -c")
// gives "ABC", while uniform gives "AB-C".
std::string WithoutBlanks(std::string_view s, bool dashes) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || (dashes && c == '-')) continue;
    out += c;
  }
  return Utf8Upper(out);
}

// Counts days of a proleptic Gregorian date from 1970-01-01, treating years as starting in March
// so the leap day comes last. Only the difference of two results is used here.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

bool IsBuiltinFunction(std::string_view name) {
  for (const char* b : kBuiltins)
    if (SameText(name, b)) return true;
  return false;
}

int IntArgument(const std::string& text) {
  auto v = ParseInt(text);
  if (!v) throw ERelRuntimeError("\"" + text + "\" не является целым числом");
  return *v;
}

// After trimming, accepts 1–2 day digits, 1–2 month digits and exactly 4 year digits, separated by
// two dots. The cap of 4 digits per part also keeps the accumulation from overflowing. For
// example, "1.1.1900" gives 2 because 30.12.1899 is day 0, and "29.02.1900" is rejected because
// 1900 is not a leap year.
std::optional<int> DateToDayNumber(std::string_view text) {
  std::string_view t = TrimView(text);
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  for (char c : t) {
    if (c == '.') {
      if (++k > 2) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      if (++digits[k] > 4) return std::nullopt;
      parts[k] = parts[k] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (k != 2 || digits[0] == 0 || digits[0] > 2 || digits[1] == 0 || digits[1] > 2 || digits[2] != 4)
    return std::nullopt;
  int d = parts[0], m = parts[1], y = parts[2];
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return std::nullopt;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > days[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  return static_cast<int>(DaysFromCivil(y, m, d) - DaysFromCivil(1899, 12, 30));
}

std::optional<std::string> CallPureFunction(std::string_view name, const std::vector<std::string>& a) {
  if (SameText(name, "round")) {
    int n = 0;
    // The digit count is honoured only when there are exactly two arguments, and it is clamped to
    // 0..4. A count that is not an integer rounds to a whole number.
    if (a.size() == 2) n = std::clamp(ParseInt(a[1]).value_or(0), 0, 4);
    return FormatFixedGeneral(FixedRound(FixedOf(Arg(a, 0)), n));
  }
  if (SameText(name, "cfgettwosigns")) return FormatFixedGeneral(FixedRound(FixedOf(Arg(a, 0)), 2, true));
  if (SameText(name, "abs")) {
    std::string x = Arg(a, 0);
    if (FixedOf(x) >= 0) return x;
    // A negative value loses its first character, the sign, and keeps at most 255 characters:
    // "-12.5" gives "12.5".
    return Utf8Substr(x, 1, 255);
  }
  if (SameText(name, "normalize")) return WithoutBlanks(Arg(a, 0), true);
  if (SameText(name, "uniform")) return WithoutBlanks(Arg(a, 0), false);
  if (SameText(name, "regexp_like")) return BoolValue(RegexMatch(Arg(a, 0), Arg(a, 1), nullptr));
  if (SameText(name, "regexp_substr")) {
    std::string g;
    RegexMatch(Arg(a, 0), Arg(a, 1), &g);
    // No match, or a match without a first group, gives empty text.
    return g;
  }
  // Text that is not a valid date gives "0".
  if (SameText(name, "DateToNum")) return std::to_string(DateToDayNumber(Arg(a, 0)).value_or(0));
  if (SameText(name, "length")) return std::to_string(Utf8Length(Arg(a, 0)));
  if (SameText(name, "substring") || SameText(name, "substr")) {
    std::string s = Arg(a, 0);
    if (a.size() < 2) return s;
    // Positions are 1-based and a start below 1 counts as 1: substring("abcdef", 3, 2) gives "cd".
    // A length of 0 or less gives empty text, and a non-integer start or length throws.
    int from = std::max(IntArgument(a[1]), 1);
    if (a.size() < 3) return Utf8Substr(s, static_cast<size_t>(from - 1));
    int len = IntArgument(a[2]);
    if (len <= 0) return std::string();
    return Utf8Substr(s, static_cast<size_t>(from - 1), static_cast<size_t>(len));
  }
  return std::nullopt;
}

}  // namespace vexa
