#pragma once
// The report grid's own dictionaries: the value lists of a template and the
// built-in list "YesNo", served through the dictionary interface.
//
// `Lines` holds all lists as one list of lines: "[name]" opens a list, the
// following non-empty lines up to the next line starting with "[" are its
// items, each a sequence of fields separated by "=". List names compare
// without regard to case. Used on the user-interface thread.

#include <functional>
#include <string>
#include <vector>

#include "editor/reportgrid/CEClasses.h"

namespace vexa {

inline constexpr const char* kYesNoList = "YesNo";

class TRepValueLists : public IDictionary {
 public:
  // Lets the owner show the items and change the value in place.
  using TSelectHandler = std::function<void(const std::string& listName, std::string& value,
                                            const std::vector<std::string>& items)>;

  std::vector<std::string> Lines;
  TSelectHandler OnSelectFromList;

  // "YesNo" or a list named in `Lines`.
  bool Serves(const std::string& name) const;
  // The whole item lines of a list; empty for an unknown list.
  std::vector<std::string> Items(const std::string& name) const;

  // First item whose field `keyField` equals `value` exactly; an empty value
  // finds five empty fields. "YesNo" finds ("1", "Да") for "1", "Д", "д", "Y",
  // "y" and ("0", "-") for anything else.
  bool Lookup(const std::string& name, int keyField, bool allowQuery, TDictionaryRow& row,
              const std::string& value) override;
  // Hands the whole item lines to OnSelectFromList (when set); always true.
  bool SelectValue(const std::string& name, int reserved, std::string& value) override;
  // Field -1: whole item lines; field n: the n-th field of each item (empty
  // when an item has fewer fields).
  void ListItems(const std::string& name, int field, std::vector<std::string>& items) override;
};

// The fields of an item line ("a=b=c" gives a, b, c).
std::vector<std::string> SplitItemFields(const std::string& item);

}  // namespace vexa
