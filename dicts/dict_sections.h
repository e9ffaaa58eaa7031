#pragma once
// How the list dialog "Выбор из списка" arranges the lines of a list: items
// ("key=text", fields separated by "=") under section headers (lines without
// "="), one tab per section. Qt-free so the rules are tested without windows.

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct TDictTab {
  std::string caption;             // the header's text; empty when the list has no header
  std::vector<std::string> items;  // the item lines of the section, in file order
};

struct TDictSections {
  // At least one tab. Without headers: one tab of empty caption holding
  // every line. With headers: one tab per header in file order; lines before
  // the first header belong to no tab and are never shown.
  std::vector<TDictTab> tabs;
  int selectedTab = 0;    // the tab shown first
  int selectedItem = -1;  // the item of that tab that holds the current key, -1 none
};

// True for a line that is a section header (it holds no "=").
bool IsDictHeader(std::string_view line);
// The key of an item line: the text before its first "=".
std::string_view DictItemKey(std::string_view line);
// The text of an item line: everything after its first "=" (empty without one).
std::string_view DictItemText(std::string_view line);
// The fields of an item line, separated by "=" (k separators give k + 1 fields).
std::vector<std::string> DictItemFields(std::string_view line);

// Lays `lines` out in tabs and finds the item of `currentKey`: the last item
// line that begins with the key followed by "=" selects its tab and itself.
// Each header opens its own section, so two headers of equal text still show
// their own items. Without a match the first tab is shown with no selection.
TDictSections BuildDictSections(const std::vector<std::string>& lines, std::string_view currentKey);

}  // namespace vexa
