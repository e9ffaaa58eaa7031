// Period expressions and date pictures come from templates: every function
// must give text for any input, and text without "@" must come back as it
// was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/resolvePeriod.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first line is the period or the format, the rest the text or value.
  size_t nl = in.find('\n');
  std::string_view head = in.substr(0, nl);
  std::string_view rest = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  std::string resolved = vexa::ResolvePeriodText(head, rest);
  if (rest.find('@') == std::string_view::npos && resolved != rest) __builtin_trap();
  (void)vexa::ResolvePeriodText("31.03.2026", in);
  (void)vexa::PeriodName(head, rest.substr(0, 1));
  (void)vexa::FormatDateCell(head, rest);
  int y = 0, m = 0, d = 0;
  if (vexa::ParseShortDate(in, y, m, d) && (m < 1 || m > 12 || d < 1 || d > 31)) __builtin_trap();
  return 0;
}
