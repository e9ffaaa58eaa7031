#pragma once
// Plain dictionaries: a list file of "key=text" lines (more "=" make more
// fields), lines without "=" heading sections that the list dialog shows as
// tabs. The user picks from the list dialog "Выбор из списка".

#include <functional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "dicts/dict_component.h"

namespace vexa {

// Lets the user pick from `items` (list lines) with `currentKey` selected;
// returns the chosen key, or `currentKey` when the user cancels. The
// program installs the list dialog (dicts/ui); without it nothing is asked
// and the key stays.
using TListChooser = std::function<std::string(const std::vector<std::string>& items, const std::string& currentKey)>;
void SetListChooser(TListChooser chooser);
const TListChooser& ListChooser();

// The lines of a list file's bytes: UTF-8 when the bytes are valid UTF-8
// (a byte-order mark is dropped), windows-1251 otherwise; lines end with
// CR LF or LF; blank lines are skipped. A line holding a control character
// other than TAB (a binary file, a wrong file) throws EDictFileError naming
// `name` and the line.
std::vector<std::string> ParsePlainDictText(const std::string& bytes, const std::string& name);

class TPlainDict : public TFileDictionary {
 public:
  std::vector<std::string> Items;

  // Reads the file: with a place through the file places, without one by
  // address. When it opens, the items become its lines; when it does not,
  // they stay as they were and false is returned. A malformed file throws
  // EDictFileError and leaves the items as they were.
  bool Reload() override;

  // An empty value: five empty fields, found. Otherwise the first item
  // (headers are no items) whose field `keyField` equals the value exactly:
  // its fields are appended to the row.
  bool Lookup(const std::string& name, int keyField, bool allowQuery, TDictionaryRow& row,
              const std::string& value) override;
  // Shows the list dialog; `value` becomes its answer. Always true.
  bool SelectValue(const std::string& name, int reserved, std::string& value) override;
  void ListItems(const std::string& name, int field, std::vector<std::string>& items) override;
};

}  // namespace vexa
