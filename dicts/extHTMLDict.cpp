#include "dicts/extHTMLDict.h"

#include "base/utf8.h"

namespace vexa {
void SetDictPageOpener(TDictPageOpener opener) { DictionaryHook<TDictPageOpener>() = std::move(opener); }
const TDictPageOpener& DictPageOpener() { return DictionaryHook<TDictPageOpener>(); }

std::vector<std::string> DictAnswerFields(const std::string& answer) {
  std::vector<std::string> fields;
  for (std::string_view f : SplitView(answer, '\t')) fields.emplace_back(f);
  return fields;
}

bool TExtHTMLDict::Lookup(const std::string&, int, bool allowQuery, TDictionaryRow& row, const std::string& value) {
  if (value == lastValue_) {
    row = lastFields_;
    return true;
  }
  const TDictPageOpener& open = DictPageOpener();
  if (!allowQuery || noAnswer_ || !open) return true;
  const std::string request = "verify," + value;
  const std::string answer = open(URI, request, false);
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
  const TDictPageOpener& open = DictPageOpener();
  if (!open) return false;
  const std::string request = "edit," + value;
  const std::string answer = open(URI, request, true);
  if (answer == request) {
    noAnswer_ = true;
    return false;
  }
  lastFields_ = DictAnswerFields(answer);
  value = lastFields_.empty() ? std::string() : lastFields_.front();
  lastValue_ = value;
  return true;
}

void TExtHTMLDict::ListItems(const std::string&, int, std::vector<std::string>&) {}

}  // namespace vexa
