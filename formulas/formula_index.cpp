/*
 * Builds and queries the dependency index. Each registered address is filed under a string key
 * naming the form, clone set, clone and table, and within that key into one of four buckets chosen
 * by the shape of its lines. Register records the node and kind in the address itself, so
 * Unregister undoes exactly that placement without searching. Candidates rebuilds every key a
 * changed cell can be reached through, visits those buckets, filters them by range, and returns
 * each address once in creation order. Each Register or Unregister that changes the index bumps
 * the generation.
 */
#include "formulas/formula_index.h"

#include <algorithm>
#include <charconv>

#include "base/utf8.h"

namespace vexa {

namespace {

// These values are stored in Registration::kind and pick the bucket of a node that holds the
// address; 0 there means unset.
enum RegistrationKind { kCell = 1, kSingles = 2, kAllLines = 3, kOthers = 4 };

bool OneCell(const TFormulaCoord& c) {
  return c.Templates.empty() && c.Lines.size() == 1 && c.Cols.size() == 1 && c.Lines[0].From == c.Lines[0].To &&
         c.Cols[0].From == c.Cols[0].To;
}

// Every line item is a single line, for example "3,7,9". The address is listed under each of those
// lines, and its columns are still tested at query time.
bool AllSingleLines(const TFormulaCoord& c) {
  if (!c.Templates.empty() || c.Lines.empty()) return false;
  return std::all_of(c.Lines.begin(), c.Lines.end(), [](const TRange& r) { return r.From == r.To; });
}

// Templates may match any line, and an item from 1 (or below) to kToLast covers all lines. Such
// addresses are tested against every changed cell under their key.
bool AllLines(const TFormulaCoord& c) {
  if (!c.Templates.empty()) return true;
  return std::any_of(c.Lines.begin(), c.Lines.end(), [](const TRange& r) { return r.From <= 1 && r.To == kToLast; });
}

}  // namespace

std::string CloneKeyPart(int cloneNo) {
  if (cloneNo == kAllClones) return "*";
  // An int has at most 11 characters, so 16 bytes always suffices.
  char buf[16];
  std::string text(buf, std::to_chars(buf, buf + sizeof buf, cloneNo).ptr);
  // Six digits with leading zeros, the sign (if any) counting as one of them.
  const size_t at = cloneNo < 0 ? 1 : 0;
  // For example, 7 becomes "000007" and -7 becomes "-00007". kAllClones was already mapped to "*".
  if (text.size() < 6) text.insert(at, 6 - text.size(), '0');
  return text;
}

std::string FormulaIndexKey(const std::string& form, const std::string& cloneset, const std::string& clone,
                            const std::string& table) {
  // Tabs separate the parts, so a prefix ending at the third tab selects every table of one clone.
  // Upper-casing makes lookups ignore case.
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
    // Selection by parameter is keyed as NAME=VALUE; for example, SelectName "p" and value "x"
    // give "P=X". This matches the keys Candidates builds from a cell's clone parameters.
    clone = Utf8Upper(c.SelectName + "=" + c.SelectValue);
  } else {
    // Clone number 0 is filed as clone 1, so questions about clone 1 find these addresses.
    clone = CloneKeyPart(c.CloneNo == 0 ? 1 : c.CloneNo);
  }
  // The same key with "*" as the table is not stored: a question about
  // table "*" walks every table of the clone instead (see Candidates).
  return FormulaIndexKey(c.Form, c.Cloneset, clone, c.Table);
}

void TAddressList::Register(TAddressFormulaBlock* address) {
  auto& reg = address->Registered();
  // A registered address is removed first, because its key and kind may have changed. The saved
  // Node pointer stays valid because std::map nodes do not move on insertion, and this file never
  // erases from tree_.
  if (reg.node) Unregister(address);
  ++generation_;
  const TFormulaCoord& c = address->Coord();
  reg.kind = OneCell(c) ? kCell : AllSingleLines(c) ? kSingles : AllLines(c) ? kAllLines : kOthers;
  Node& node = tree_[KeyOf(c)];
  reg.node = &node;
  switch (reg.kind) {
    case kCell:
      // CellKey puts the line in the high 32 bits and the column, as unsigned, in the low 32.
      node.cells[CellKey(c.Lines[0].From, c.Cols[0].From)].insert(address);
      break;
    case kSingles:
      for (const TRange& r : c.Lines) node.lines[r.From].insert(address);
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
  ++generation_;
  // Uses the node and kind recorded at registration and the current coordinate, so the coordinate
  // must still be the one given to Register.
  Node& node = *static_cast<Node*>(reg.node);
  const TFormulaCoord& c = address->Coord();
  // An emptied cell or line bucket is erased, so those maps do not accumulate empty entries.
  auto take = [address](auto& map, auto key) {
    auto it = map.find(key);
    if (it == map.end()) return;
    it->second.erase(address);
    if (it->second.empty()) map.erase(it);
  };
  switch (reg.kind) {
    case kCell:
      take(node.cells, CellKey(c.Lines[0].From, c.Cols[0].From));
      break;
    case kSingles:
      for (const TRange& r : c.Lines) take(node.lines, r.From);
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
  // A cell-bucket hit needs no test. The line bucket and the two whole lists go through consider,
  // which checks the lines and then the columns or a template column.
  auto consider = [&](TAddressFormulaBlock* a) {
    const TFormulaCoord& c = a->Coord();
    if (c.LinesContain(line) && (c.ColsContain(col) || c.TemplatesTestCol(col))) found.push_back(a);
  };
  auto visit = [&](const Node& node) {
    if (auto s = node.cells.find(CellKey(line, col)); s != node.cells.end()) {
      found.insert(found.end(), s->second.begin(), s->second.end());
    }
    if (auto s = node.lines.find(line); s != node.lines.end()) {
      for (TAddressFormulaBlock* a : s->second) consider(a);
    }
    for (TAddressFormulaBlock* a : node.allLines) consider(a);
    for (TAddressFormulaBlock* a : node.others) consider(a);
  };
  // The keys of FormulaIndexKey, upper-cased once for all the clone parts.
  // For the table "*", every table of that clone: the keys sharing the part
  // before the table.
  const bool allTables = table == "*";
  // head and tail enclose the clone part, so only the clone text changes between lookups.
  const std::string head = Utf8Upper(form) + '\t' + Utf8Upper(cloneset) + '\t';
  const std::string tail = '\t' + (allTables ? std::string() : Utf8Upper(table));
  std::string key;
  auto lookup = [&](const std::string& clone) {
    key.assign(head).append(clone).append(tail);
    if (allTables) {
      // For table "*" the key ends at the tab before the table, so it is a prefix. Every key
      // sharing that prefix sorts contiguously from lower_bound.
      for (auto it = tree_.lower_bound(key); it != tree_.end() && it->first.starts_with(key); ++it) visit(it->second);
    } else if (auto it = tree_.find(key); it != tree_.end()) {
      visit(it->second);
    }
  };
  // Three kinds of key can reach a cell: its own clone number, "*" for addresses of all clones,
  // and one key per parameter of the cell's clone. Clone numbers of 0 or less get no numbered
  // lookup.
  if (cloneNo > 0) lookup(CloneKeyPart(cloneNo));
  lookup("*");
  if (params) {
    for (const auto& [name, value] : *params) lookup(Utf8Upper(name + "=" + value));
  }
  // In creation order, each once.
  std::sort(found.begin(), found.end(), SeqLess());
  // Sorting by Seq puts any address reached twice next to itself, for example through two
  // identical parameters. unique then drops the copy by pointer equality.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace vexa
