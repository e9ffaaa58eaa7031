#pragma once
// HTML dictionaries: choosing and checking are left to a page, opened in a
// browser window of the program with a request in its data string:
//   "edit," + value    shown and awaited; the page answers the chosen entry
//   "verify," + value  hidden and awaited; the page answers the entry found,
//                      or an empty string when there is none
// An entry's fields are separated by TAB. A data string that comes back
// unchanged means the page gave no answer; after that the dictionary stops
// asking and lets every value pass.

#include <string>
#include <vector>

#include "base/page_windows.h"
#include "dicts/dict_component.h"

namespace vexa {

// The fields of a page's answer (separated by TAB).
std::vector<std::string> DictAnswerFields(const std::string& answer);

class TExtHTMLDict : public TDictionaryComponent {
 public:
  std::string URI;

  // The windows its page opens in: "edit," requests a shown window that
  // keeps its placement, "verify," requests a hidden one; both are awaited.
  // Without them (null) the page cannot be asked. Not owned.
  void SetPages(IPageWindows* pages) { pages_ = pages; }

  // The last value answered and its fields; whether a page failed to answer.
  const std::string& LastValue() const { return lastValue_; }
  const std::vector<std::string>& LastFields() const { return lastFields_; }
  bool NoAnswer() const { return noAnswer_; }

  // The last value: the row becomes its remembered fields. A new value is
  // asked of the page when `allowQuery` is set and no page has failed to
  // answer: a non-empty answer fills the row and is remembered, an empty
  // one is "not found". Otherwise found, the row unchanged.
  bool Lookup(const std::string& name, int keyField, bool allowQuery, TDictionaryRow& row,
              const std::string& value) override;
  // Lets the page choose; `value` becomes the first field of its answer.
  bool SelectValue(const std::string& name, int reserved, std::string& value) override;
  void ListItems(const std::string& name, int field, std::vector<std::string>& items) override;

 private:
  IPageWindows* pages_ = nullptr;
  std::string lastValue_;
  std::vector<std::string> lastFields_;
  bool noAnswer_ = false;
};

}  // namespace vexa
