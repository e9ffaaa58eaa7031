/*
 * Reads list files into lines, finds the first non-header line whose numbered field matches a
 * value, and hands the lines to an installed chooser for picking. The chooser is one process-wide
 * hook that the dialog code sets and clears.
 */
#include "dicts/plainDict.h"

#include "base/cp1251.h"
#include "base/utf8.h"
#include "dicts/dict_errors.h"
#include "dicts/dict_sections.h"

namespace vexa {
void SetListChooser(TListChooser chooser) { DictionaryHook<TListChooser>() = std::move(chooser); }
const TListChooser& ListChooser() { return DictionaryHook<TListChooser>(); }

std::vector<std::string> ParsePlainDictText(const std::string& bytes, const std::string& name) {
  std::string text = IsValidUtf8(bytes) ? bytes : Cp1251ToUtf8(bytes);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  long number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lines are counted before blank ones are skipped, so the number in an error matches the line
    // in the file, blank lines included.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line such as "a\x01b" stops the whole read with its number, and no partial list is
    // returned.
    for (unsigned char c : line)
      if (c < 0x20 && c != '\t')
        throw EDictFileError(name, number, "недопустимый символ с кодом " + std::to_string(c) +
                                               " (это не текстовый файл списка?)");
    if (TrimView(line).empty()) continue;
    lines.push_back(std::move(line));
  }
  return lines;
}

bool TPlainDict::Reload() {
  TStreamPtr s = OpenFile();
  if (!s) return false;
  std::string bytes;
  try {
    bytes = s->ReadAll();
  } catch (const EStreamError& e) {
    throw EDictFileError(FileTitle(), 0, e.what());
  }
  Items = ParsePlainDictText(bytes, FileTitle());
  return true;
}

bool TPlainDict::Lookup(const std::string&, int keyField, bool, TDictionaryRow& row, const std::string& value) {
  if (value.empty()) {
    // Five empty fields are appended, not assigned, so anything already in the row stays in front
    // of them.
    row.insert(row.end(), 5, std::string());
    return true;
  }
  if (keyField < 1) return false;
  for (const std::string& item : Items) {
    if (IsDictHeader(item)) continue;
    std::vector<std::string> fields = DictItemFields(item);
    // keyField is 1-based: field 2 of "b=y=z" is "y". A line with fewer fields than keyField is
    // simply skipped.
    if (static_cast<size_t>(keyField) <= fields.size() && fields[static_cast<size_t>(keyField) - 1] == value) {
      row.insert(row.end(), fields.begin(), fields.end());
      return true;
    }
  }
  return false;
}

bool TPlainDict::SelectValue(const std::string&, int, std::string& value) {
  if (const TListChooser& choose = ListChooser()) value = choose(Items, value);
  return true;
}

void TPlainDict::ListItems(const std::string&, int, std::vector<std::string>&) {}

}  // namespace vexa
