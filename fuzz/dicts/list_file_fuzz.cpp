// List files come with the templates: any bytes must either give lines or
// be refused with a file error; the list dialog's layout keeps every item
// line that follows the first header (all of them without a header), and
// lookups of any field never fail hard.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "dicts/dict_errors.h"
#include "dicts/dict_sections.h"
#include "dicts/plainDict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  try {
    lines = vexa::ParsePlainDictText(bytes, "fuzz.dic");
  } catch (const vexa::EDictFileError&) {
    return 0;
  }
  size_t firstHeader = lines.size();
  for (size_t i = 0; i < lines.size() && firstHeader == lines.size(); ++i)
    if (vexa::IsDictHeader(lines[i])) firstHeader = i;
  size_t shown = 0, headers = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (vexa::IsDictHeader(lines[i])) ++headers;
    else if (firstHeader == lines.size() || i > firstHeader) ++shown;
  }
  const std::string key = lines.empty() ? std::string() : std::string(vexa::DictItemKey(lines.front()));
  const vexa::TDictSections s = vexa::BuildDictSections(lines, key);
  size_t laid = 0;
  for (const auto& tab : s.tabs) laid += tab.items.size();
  if (laid != shown || s.tabs.size() != std::max<size_t>(1, headers)) __builtin_trap();
  if (s.selectedTab < 0 || s.selectedTab >= static_cast<int>(s.tabs.size())) __builtin_trap();
  if (s.selectedItem >= static_cast<int>(s.tabs[static_cast<size_t>(s.selectedTab)].items.size())) __builtin_trap();
  vexa::TPlainDict dict;
  dict.Items = lines;
  for (int field = 0; field <= 3; ++field) {
    vexa::TDictionaryRow row;
    (void)dict.Lookup("fuzz", field, true, row, key);
  }
  return 0;
}
