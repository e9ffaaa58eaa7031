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

std::vector<std::string> TAddressList::KeysOf(const TFormulaCoord& c) const {
  std::string clone;
  if (c.SelectsByParam()) {
    clone = Utf8Upper(c.SelectName + "=" + c.SelectValue);
  } else {
    clone = CloneKeyPart(c.CloneNo == 0 ? 1 : c.CloneNo);
  }
  std::vector<std::string> keys{FormulaIndexKey(c.Form, c.Cloneset, clone, c.Table)};
  std::string all = FormulaIndexKey(c.Form, c.Cloneset, clone, "*");
  if (all != keys[0]) keys.push_back(std::move(all));
  return keys;
}

void TAddressList::Register(TAddressFormulaBlock* address) {
  auto& reg = address->Registered();
  if (!reg.nodes.empty()) Unregister(address);
  const TFormulaCoord& c = address->Coord();
  reg.kind = AllSingleLines(c) ? kSingles : AllLines(c) ? kAllLines : kOthers;
  reg.singleLines.clear();
  if (reg.kind == kSingles) {
    for (const TRange& r : c.Lines) reg.singleLines.push_back(r.From);
  }
  for (const std::string& key : KeysOf(c)) {
    Node& node = tree_[key];
    reg.nodes.push_back(&node);
    switch (reg.kind) {
      case kSingles:
        for (int line : reg.singleLines) node.singles.emplace(line, address);
        break;
      case kAllLines:
        node.allLines.insert(address);
        break;
      default:
        node.others.insert(address);
        break;
    }
  }
}

void TAddressList::Unregister(TAddressFormulaBlock* address) {
  auto& reg = address->Registered();
  for (void* p : reg.nodes) {
    Node& node = *static_cast<Node*>(p);
    switch (reg.kind) {
      case kSingles:
        for (int line : reg.singleLines) node.singles.erase({line, address});
        break;
      case kAllLines:
        node.allLines.erase(address);
        break;
      default:
        node.others.erase(address);
        break;
    }
  }
  reg.nodes.clear();
  reg.singleLines.clear();
}

std::vector<TAddressFormulaBlock*> TAddressList::Candidates(const std::string& form, const std::string& cloneset,
                                                            int cloneNo, const std::string& table, int line, int col,
                                                            const TCloneParams* params) const {
  std::vector<std::string> keys;
  if (cloneNo > 0) keys.push_back(FormulaIndexKey(form, cloneset, CloneKeyPart(cloneNo), table));
  keys.push_back(FormulaIndexKey(form, cloneset, "*", table));
  if (params) {
    for (const auto& [name, value] : *params) {
      keys.push_back(FormulaIndexKey(form, cloneset, Utf8Upper(name + "=" + value), table));
    }
  }
  std::set<TAddressFormulaBlock*, SeqLess> found;
  auto consider = [&](TAddressFormulaBlock* a) {
    const TFormulaCoord& c = a->Coord();
    if (c.LinesContain(line) && (c.ColsContain(col) || c.TemplatesTestCol(col))) found.insert(a);
  };
  for (const std::string& key : keys) {
    auto it = tree_.find(key);
    if (it == tree_.end()) continue;
    const Node& node = it->second;
    for (auto s = node.singles.lower_bound({line, nullptr}); s != node.singles.end() && s->first == line; ++s) {
      consider(s->second);
    }
    for (TAddressFormulaBlock* a : node.allLines) consider(a);
    for (TAddressFormulaBlock* a : node.others) consider(a);
  }
  return {found.begin(), found.end()};
}

}  // namespace vexa
