#pragma once
// The dependency index: which addresses read which cells, so that a change
// of one cell recalculates exactly the formulas that read it.
//
// Keys name a form, clone set, clone (a 6-digit number, "*" for all clones,
// or NAME=VALUE for a clone chosen by a parameter) and table; names are
// upper-cased because the store finds them without regard to case. Each key
// keeps four lists: addresses of one cell (found by cell), addresses of
// single lines (found by line), addresses of all lines, and the others,
// checked by range. Many addresses may read one cell (a rate that every
// line multiplies by), so each list removes an address in logarithmic time.
// A question about the table "*" takes in every table of the clone.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "formulas/formula_blocks.h"

namespace vexa {

class TDataStorage;

class TAddressList {
 public:
  TAddressList() = default;
  TAddressList(const TAddressList&) = delete;
  TAddressList& operator=(const TAddressList&) = delete;

  void Register(TAddressFormulaBlock* address);
  void Unregister(TAddressFormulaBlock* address);
  // Grows with every change of the index: answers of Candidates kept from
  // an earlier generation may be out of date (or name freed addresses).
  uint64_t Generation() const { return generation_; }

  // Addresses whose lines and columns take in the cell, in creation order.
  // `params` are the parameters of the cell's clone (may be null).
  std::vector<TAddressFormulaBlock*> Candidates(const std::string& form, const std::string& cloneset, int cloneNo,
                                                const std::string& table, int line, int col,
                                                const TCloneParams* params) const;
  size_t KeyCount() const { return tree_.size(); }

 private:
  struct SeqLess {
    bool operator()(const TAddressFormulaBlock* a, const TAddressFormulaBlock* b) const {
      return a->Seq() < b->Seq();
    }
  };
  using Bucket = std::set<TAddressFormulaBlock*, SeqLess>;
  struct Node {
    std::unordered_map<int64_t, Bucket> cells;  // by CellKey
    std::unordered_map<int, Bucket> lines;
    Bucket allLines;
    Bucket others;
  };
  static int64_t CellKey(int line, int col) { return (int64_t{line} << 32) | static_cast<uint32_t>(col); }
  using TIngFormulaTree = std::map<std::string, Node>;

  std::string KeyOf(const TFormulaCoord& c) const;
  TIngFormulaTree tree_;
  uint64_t generation_ = 1;
};

// Key helpers shared with the engine.
std::string FormulaIndexKey(const std::string& form, const std::string& cloneset, const std::string& clone,
                            const std::string& table);
std::string CloneKeyPart(int cloneNo);

}  // namespace vexa
