#include "formulas/formula_index.h"

#include <algorithm>
#include <cstdio>

#include "base/utf8.h"

namespace vexa {

namespace {

enum RegistrationKind { kSingles = 1, kAllLines = 2, kOthers = 3 };

bool AllSingleLines(const TFormulaCoord& c) {
  if (!c.Templates.empty() || c.Lines.empty()) return false;
  return std::all_of(c.Lines.begin(), c.Lines.end(), [](const TRange& r) { return r.From == r.To; });
}

bool AllLines(const TFormulaCoord& c) {
  if (!c.Templates.empty()) return true;
  return std::any_of(c.Lines.begin(), c.Lines.end(), [](const TRange& r) { return r.From <= 1 && r.To == kToLast; });
}

}  // namespace

std::string CloneKeyPart(int cloneNo) {
  if (cloneNo == kAllClones) return "*";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", cloneNo);
  return buf;
}

std::string FormulaIndexKey(const std::string& form, const std::string& cloneset, const std::string& clone,
                            const std::string& table) {
  std::string key = Utf8Upper(form);
  key += '\t';
  key += Utf8Upper(cloneset);
  key += '\t';
  key += clone;
  key += '\t';
  key += Utf8Upper(table);
  return key;
}

std::string TAddressList::KeyOf(const TFormulaCoord& c) const {
  std::string clone;
  if (c.SelectsByParam()) {
    clone = Utf8Upper(c.SelectName + "=" + c.SelectValue);
  } else {
    clone = CloneKeyPart(c.CloneNo == 0 ? 1 : c.CloneNo);
  }
  // The same key with "*" as the table is not stored: a question about
  // table "*" walks every table of the clone instead (see Candidates).
  return FormulaIndexKey(c.Form, c.Cloneset, clone, c.Table);
}

void TAddressList::Register(TAddressFormulaBlock* address) {
  auto& reg = address->Registered();
  if (reg.node) Unregister(address);
  const TFormulaCoord& c = address->Coord();
  reg.kind = AllSingleLines(c) ? kSingles : AllLines(c) ? kAllLines : kOthers;
  Node& node = tree_[KeyOf(c)];
  reg.node = &node;
  switch (reg.kind) {
    case kSingles:
      for (const TRange& r : c.Lines) node.singles[r.From].push_back(address);
      break;
    case kAllLines:
      node.allLines.insert(address);
      break;
    default:
      node.others.insert(address);
      break;
  }
}

void TAddressList::Unregister(TAddressFormulaBlock* address) {
  auto& reg = address->Registered();
  if (!reg.node) return;
  Node& node = *static_cast<Node*>(reg.node);
  switch (reg.kind) {
    case kSingles:
      for (const TRange& r : address->Coord().Lines) {
        auto it = node.singles.find(r.From);
        if (it == node.singles.end()) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), address), list.end());
        if (list.empty()) node.singles.erase(it);
      }
      break;
    case kAllLines:
      node.allLines.erase(address);
      break;
    default:
      node.others.erase(address);
      break;
  }
  reg.node = nullptr;
}

std::vector<TAddressFormulaBlock*> TAddressList::Candidates(const std::string& form, const std::string& cloneset,
                                                            int cloneNo, const std::string& table, int line, int col,
                                                            const TCloneParams* params) const {
  std::vector<TAddressFormulaBlock*> found;
  auto consider = [&](TAddressFormulaBlock* a) {
    const TFormulaCoord& c = a->Coord();
    if (c.LinesContain(line) && (c.ColsContain(col) || c.TemplatesTestCol(col))) found.push_back(a);
  };
  auto visit = [&](const Node& node) {
    if (auto s = node.singles.find(line); s != node.singles.end()) {
      for (TAddressFormulaBlock* a : s->second) consider(a);
    }
    for (TAddressFormulaBlock* a : node.allLines) consider(a);
    for (TAddressFormulaBlock* a : node.others) consider(a);
  };
  auto lookup = [&](const std::string& clone) {
    std::string key = FormulaIndexKey(form, cloneset, clone, table);
    if (table == "*") {
      // Every table of that clone: the keys sharing the part before the table.
      key.pop_back();
      for (auto it = tree_.lower_bound(key); it != tree_.end() && it->first.starts_with(key); ++it) visit(it->second);
    } else if (auto it = tree_.find(key); it != tree_.end()) {
      visit(it->second);
    }
  };
  if (cloneNo > 0) lookup(CloneKeyPart(cloneNo));
  lookup("*");
  if (params) {
    for (const auto& [name, value] : *params) lookup(Utf8Upper(name + "=" + value));
  }
  // In creation order, each once.
  std::sort(found.begin(), found.end(), SeqLess());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace vexa
