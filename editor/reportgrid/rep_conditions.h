#pragma once
// Row visibility conditions, the condition list they consult, and the clone
// filter. Pure values; used on the user-interface thread.

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

inline constexpr std::string_view kHideEmptyCondition = "$hide_empty";

// A list of condition strings; entries compare without regard to case and may
// occur more than once (cells add "PREFIX VALUE" and take it out again).
class TConditionList {
 public:
  void Add(std::string_view entry) { entries_.emplace_back(entry); }
  // Removes the first equal entry, if any.
  void Remove(std::string_view entry);
  bool Contains(std::string_view entry) const;
  void Clear() { entries_.clear(); }
  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// Whether a row with this visible text is shown in work mode: "1" shows it,
// "0" hides it, anything else is a ";"-separated list of conditions that
// must all hold. "$hide_empty" holds unless the condition list contains it
// and the row has no value in a value cell; any other name holds when it is
// in the condition list. Names are trimmed; empty names are skipped.
bool RowConditionsHold(std::string_view visible, const TConditionList& conditions, bool rowHasValue);

// The clone filter: empty, or a parameter name, "=" and a value.
struct TCloneFilter {
  std::string text;   // as set
  std::string name;   // text before the first "=" (all of it without "=")
  std::string value;  // text after it

  bool IsSet() const { return !text.empty(); }
  static TCloneFilter Parse(std::string_view text);
  // A "name=value" line matches the filter: names without regard to case,
  // values exactly.
  bool MatchesLine(std::string_view line) const;
};

}  // namespace vexa
