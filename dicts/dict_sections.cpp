/*
 * Parses list lines, where "=" separates an item's fields and a line without one is a section
 * header. It lays the lines out in tabs while tracking which item holds the current key.
 */
#include "dicts/dict_sections.h"

namespace vexa {

bool IsDictHeader(std::string_view line) { return line.find('=') == std::string_view::npos; }

std::string_view DictItemKey(std::string_view line) { return line.substr(0, line.find('=')); }

std::string_view DictItemText(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

std::vector<std::string> DictItemFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t eq = line.find('=', start);
    // Without a further "=" the last field runs to the end, so "a==" yields a, then empty, then
    // empty.
    fields.emplace_back(line.substr(start, eq == std::string_view::npos ? std::string_view::npos : eq - start));
    if (eq == std::string_view::npos) return fields;
    start = eq + 1;
  }
}

TDictSections BuildDictSections(const std::vector<std::string>& lines, std::string_view currentKey) {
  TDictSections s;
  // A tab exists before any header so that a headerless list still gets one; the first header
  // renames this tab instead of adding another.
  s.tabs.emplace_back();
  bool sawHeader = false;
  bool matched = false;
  for (const std::string& line : lines) {
    if (IsDictHeader(line)) {
      // The first header names the tab that lines before it would have
      // filled; those lines are dropped, a section starts empty.
      if (sawHeader) s.tabs.emplace_back();
      s.tabs.back().caption = line;
      s.tabs.back().items.clear();
      // A match found before the first header lies among lines that are now dropped, so the
      // selection is undone.
      if (!sawHeader && matched) {
        matched = false;
        s.selectedItem = -1;
      }
      sawHeader = true;
      continue;
    }
    TDictTab& tab = s.tabs.back();
    tab.items.push_back(line);
    const std::string_view l(line);
    // The key must be followed directly by "=", so key 1 skips "10=a"; each later match overwrites
    // the earlier ones.
    if (l.size() > currentKey.size() && l.substr(0, currentKey.size()) == currentKey && l[currentKey.size()] == '=') {
      matched = true;
      s.selectedTab = static_cast<int>(s.tabs.size()) - 1;
      s.selectedItem = static_cast<int>(tab.items.size()) - 1;
    }
  }
  if (!matched) {
    s.selectedTab = 0;
    s.selectedItem = -1;
  }
  return s;
}

}  // namespace vexa
