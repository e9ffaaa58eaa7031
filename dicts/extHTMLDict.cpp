/*
 * Asks a dictionary page through the page windows and remembers the last answered value with its
 * fields, so repeated lookups of that value never reach the page. A page that echoes its request
 * switches all later asking off.
 */
#include "dicts/extHTMLDict.h"

#include "base/utf8.h"

namespace vexa {

std::vector<std::string> DictAnswerFields(const std::string& answer) {
  std::vector<std::string> fields;
  // "45\tМосква\tгород" yields {"45", "Москва", "город"}.
  for (std::string_view f : SplitView(answer, '\t')) fields.emplace_back(f);
  return fields;
}

bool TExtHTMLDict::Lookup(const std::string&, int, bool allowQuery, TDictionaryRow& row, const std::string& value) {
  if (value == lastValue_) {
    row = lastFields_;
    return true;
  }
  if (!allowQuery || noAnswer_ || !pages_) return true;
  const std::string request = "verify," + value;
  const std::string answer = pages_->OpenPage(URI, request, pwWait);
  // An unchanged data string means the page never answered; from then on Lookup reports found
  // without asking.
  if (answer == request) {
    noAnswer_ = true;
    return true;
  }
  if (answer.empty()) return false;
  // Only an entry that was found is remembered: the remembered fields always
  // belong to the remembered value.
  lastFields_ = DictAnswerFields(answer);
  lastValue_ = value;
  row = lastFields_;
  return true;
}

bool TExtHTMLDict::SelectValue(const std::string&, int, std::string& value) {
  if (!pages_) return false;
  const std::string request = "edit," + value;
  const std::string answer = pages_->OpenPage(URI, request, pwWait | pwShow | pwRememberPlacement);
  if (answer == request) {
    noAnswer_ = true;
    return false;
  }
  lastFields_ = DictAnswerFields(answer);
  // An empty field list leaves the value empty rather than reading front() of nothing.
  value = lastFields_.empty() ? std::string() : lastFields_.front();
  lastValue_ = value;
  return true;
}

void TExtHTMLDict::ListItems(const std::string&, int, std::vector<std::string>&) {}

}  // namespace vexa
