#include "relations/rel_run.h"

#include <array>

namespace vexa {

namespace {

// The names in slot order. They are ASCII, and case folding maps no other
// character onto an ASCII letter, so an ASCII comparison without regard to
// case finds exactly the names SameText would.
constexpr std::array<std::string_view, kContextVarCount> kContextNames = {
    "form", "part", "cloneset", "clone", "line", "col", "groupcol", "errform", "errpart", "errcloneset"};

bool SameAscii(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<TContextVar> ContextVarOf(std::string_view name) {
  for (size_t i = 0; i < kContextNames.size(); ++i) {
    if (SameAscii(name, kContextNames[i])) return static_cast<TContextVar>(i);
  }
  return std::nullopt;
}

}  // namespace vexa
