#pragma once
// The built-in functions of the tests language that need no report data:
// round, abs, normalize, uniform, cfgettwosigns, regexp_like, regexp_substr,
// DateToNum, substring/substr and length. Functions over data (InList, ...),
// `external` and `find` live in the runner.
//
// Thread safety: the compiled regular expressions are kept for the life of
// the process in one list shared by regexp_like and regexp_substr, guarded by
// a mutex. Failures throw ERelRuntimeError with the message users see.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// True for every built-in function name (without regard to case).
bool IsBuiltinFunction(std::string_view name);

// Evaluates a function that needs no data; nothing when `name` is not one.
std::optional<std::string> CallPureFunction(std::string_view name, const std::vector<std::string>& args);

// The day number of a "DD.MM.YYYY" date (days since 30.12.1899); nothing when
// the text is not a date.
std::optional<int> DateToDayNumber(std::string_view text);

// An integer argument; throws ERelRuntimeError when the text is not one.
int IntArgument(const std::string& text);

}  // namespace vexa
