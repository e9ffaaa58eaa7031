/*
 * Looks up and removes condition-list entries without regard to case, checks a row's visible text
 * against the list, and parses and matches the clone filter.
 */
#include "editor/reportgrid/rep_conditions.h"

#include <algorithm>

#include "base/utf8.h"

namespace vexa {

// Only the first case-insensitive match goes, so an entry added twice needs two removals before
// Contains turns false.
void TConditionList::Remove(std::string_view entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const std::string& e) { return SameText(e, entry); });
  if (it != entries_.end()) entries_.erase(it);
}

bool TConditionList::Contains(std::string_view entry) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const std::string& e) { return SameText(e, entry); });
}

bool RowConditionsHold(std::string_view visible, const TConditionList& conditions, bool rowHasValue) {
  if (visible == "1") return true;
  if (visible == "0") return false;
  for (std::string_view piece : SplitView(visible, ';')) {
    std::string_view name = TrimView(piece);
    if (name.empty()) continue;
    // Example: "$hide_empty; A" with list {"A"} holds for an empty row, while with list
    // {"$HIDE_EMPTY", "A"} and no value it fails.
    if (SameText(name, kHideEmptyCondition)) {
      if (conditions.Contains(kHideEmptyCondition) && !rowHasValue) return false;
    } else if (!conditions.Contains(name)) {
      return false;
    }
  }
  return true;
}

TCloneFilter TCloneFilter::Parse(std::string_view text) {
  TCloneFilter f;
  f.text = std::string(text);
  size_t eq = text.find('=');
  // With no "=", substr(0, npos) takes the whole text as the name and value stays empty.
  f.name = std::string(text.substr(0, eq));
  if (eq != std::string_view::npos) f.value = std::string(text.substr(eq + 1));
  return f;
}

bool TCloneFilter::MatchesLine(std::string_view line) const {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  return SameText(line.substr(0, eq), name) && line.substr(eq + 1) == value;
}

}  // namespace vexa
