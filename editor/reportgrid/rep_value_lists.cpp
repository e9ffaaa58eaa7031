/*
 * Answers dictionary queries from the lists in a template's lines and from the fixed YesNo list.
 * Serves and Items find a list by its header, compared without case. Lookup, ListItems and
 * SelectValue all read items through Items, which rescans Lines on each call, and split them with
 * SplitItemFields.
 */
#include "editor/reportgrid/rep_value_lists.h"

#include "base/utf8.h"

namespace vexa {
namespace {

// The name compares without case and is tested before Lines, so a "[YesNo]" list in Lines is never
// read.
bool IsYesNo(const std::string& name) { return SameText(name, kYesNoList); }

const std::vector<std::string>& YesNoItems() {
  static const std::vector<std::string> items = {"0=Нет", "1=Да"};
  return items;
}

bool IsListHeader(const std::string& line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

}  // namespace

// Empty fields are kept: "a==b" gives a, "", b, and a line without "=" is one field.
std::vector<std::string> SplitItemFields(const std::string& item) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t eq = item.find('=', start);
    fields.push_back(item.substr(start, eq == std::string::npos ? eq : eq - start));
    if (eq == std::string::npos) return fields;
    start = eq + 1;
  }
}

bool TRepValueLists::Serves(const std::string& name) const {
  if (IsYesNo(name)) return true;
  for (const std::string& line : Lines)
    if (IsListHeader(line) && SameText(std::string_view(line).substr(1, line.size() - 2), name))
      return true;
  return false;
}

std::vector<std::string> TRepValueLists::Items(const std::string& name) const {
  if (IsYesNo(name)) return YesNoItems();
  std::vector<std::string> items;
  bool inside = false;
  for (const std::string& line : Lines) {
    // Any line starting with "[" ends the list being read, so only the first list with a matching
    // name is returned; a line like "[x" is not a header and matches nothing.
    if (!line.empty() && line[0] == '[') {
      if (inside) break;
      inside = IsListHeader(line) && SameText(std::string_view(line).substr(1, line.size() - 2), name);
    } else if (inside && !line.empty()) {
      items.push_back(line);
    }
  }
  return items;
}

bool TRepValueLists::Lookup(const std::string& name, int keyField, bool, TDictionaryRow& row,
                            const std::string& value) {
  row.clear();
  if (!Serves(name)) return false;
  // This is checked before the YesNo branch, so an empty YesNo value also gives five empty fields.
  if (value.empty()) {
    row.assign(5, "");
    return true;
  }
  if (IsYesNo(name)) {
    bool yes = value == "1" || value == "Д" || value == "д" || value == "Y" || value == "y";
    row = yes ? TDictionaryRow{"1", "Да"} : TDictionaryRow{"0", "-"};
    return true;
  }
  for (const std::string& item : Items(name)) {
    std::vector<std::string> fields = SplitItemFields(item);
    // keyField is 1-based; an item with fewer fields than keyField is skipped, not matched.
    if (keyField >= 1 && keyField <= static_cast<int>(fields.size()) && fields[keyField - 1] == value) {
      row = std::move(fields);
      return true;
    }
  }
  return false;
}

bool TRepValueLists::SelectValue(const std::string& name, int, std::string& value) {
  std::vector<std::string> items;
  ListItems(name, -1, items);
  if (OnSelectFromList) OnSelectFromList(name, value, items);
  return true;
}

void TRepValueLists::ListItems(const std::string& name, int field, std::vector<std::string>& items) {
  for (const std::string& item : Items(name)) {
    if (field < 0) {
      items.push_back(item);
      continue;
    }
    std::vector<std::string> fields = SplitItemFields(item);
    // Field 0 also gives empty strings. Results are appended to whatever the caller already put in
    // `items`.
    items.push_back(field >= 1 && field <= static_cast<int>(fields.size()) ? fields[field - 1] : "");
  }
}

}  // namespace vexa
