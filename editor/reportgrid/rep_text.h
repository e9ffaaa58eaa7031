#pragma once
// Small text helpers of the report grid.

#include <string_view>
#include <vector>

namespace vexa {

// The parts of `s` between the separators, empty parts included ("a;;b"
// gives "a", "", "b"; "" gives one empty part). Views into `s`.
inline std::vector<std::string_view> SplitView(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

}  // namespace vexa
