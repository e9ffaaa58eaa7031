#pragma once
// TIngFormulas: the formula engine. A formula belongs to one target cell of
// the data store and computes its value from literals and other cells. The
// engine parses each formula once, instantiates it for every clone of a
// clone set (and every line of a list table), evaluates it against the store,
// writes results back and keeps a dependency index so that a change of one
// cell recalculates exactly the formulas that read it, transitively.
//
// Ownership: the engine owns its roots and its lexer; the store is borrowed
// (SetStorage) and must outlive its use or be replaced first.
// Recalculation runs in dependency order (formula_recalc.h): every formula
// is computed at most once per calculation, and formulas on a cycle get
// kCycleValue instead of a number.
//
// Threads: user-interface thread only; no locks.
// Failure: syntax and instantiation errors come back as the Error text of
// AddFormula; evaluation never fails (missing cells read as "", unknown
// functions give "#N/A func", unknown methods "#N/A method", cycles
// kCycleValue). Errors of the store itself (a target beyond its limits)
// propagate.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "formulas/formula_blocks.h"
#include "formulas/formula_index.h"
#include "formulas/formula_recalc.h"
#include "lexer/ing_lex.h"

namespace vexa {

class TDataStorage;

using TFormulaFunction = std::function<std::string(const std::vector<TFormulaArg>& args)>;
// Receives calculated values instead of the store (the handler stores them).
// Called with each changed value while a calculation runs; it may write to
// the store and call SetValue (that recalculation follows when the running
// one ends), but must not add or remove formulas.
using TFormulaNotifyProc =
    std::function<void(const std::string& AForm, const std::string& ACloneSet, int ACloneNo, const std::string& ATable,
                       int ALine, int ACol, const std::string& AOldVal, const std::string& ANewVal)>;

// The text of the list refusal.
extern const char* const kListLineMessage;
// The value of every formula on a cycle (formulas reading each other).
extern const char* const kCycleValue;

class TIngFormulas {
 public:
  TIngFormulas();
  ~TIngFormulas();
  TIngFormulas(const TIngFormulas&) = delete;
  TIngFormulas& operator=(const TIngFormulas&) = delete;

  void SetStorage(TDataStorage* storage);
  TDataStorage* Storage() const { return storage_; }

  void AddFunction(const std::string& name, TFormulaFunction fn);
  void AddMethod(const std::string& object, const std::string& method, TFormulaFunction fn);
  const TFormulaFunction* FindFunction(const std::string& name) const;
  const TFormulaFunction* FindMethod(const std::string& object, const std::string& method) const;
  // Named values: every name a formula meets is registered with "".
  const std::string& NamedValue(const std::string& name) const;
  void RegisterName(const std::string& name);

  // Parses and instantiates the formula of a target cell. Text not starting
  // with "=" is no formula (no error). On a fault Error receives the message
  // and the formula is dropped.
  void AddFormula(const std::string& Form, const std::string& Cloneset, std::string& Error, int Decimals,
                  bool IsList, const std::string& FormulaText, int Col, int Line, const std::string& Table);
  // Recalculates the roots targeting Form and Table ("*" matches any) and
  // the formulas their changes reach.
  void Calculate(const std::string& Form, const std::string& Table);
  void RemoveFormulas(const std::string& Form, const std::string& Table);
  // Adds "form TAB clone set TAB table" of every address the matching roots read.
  void CollectSources(const std::string& Form, const std::string& Table, std::vector<std::string>& list) const;
  // Adds "form,clone set,table,line,column" of every root that reads the cell.
  void DependentCells(const std::string& Form, const std::string& Cloneset, std::vector<std::string>& list, int Col,
                      int Line, const std::string& Table, int CloneNo) const;

  // Writes a cell into the store and recalculates what depends on it.
  void SetValue(const std::string& Form, const std::string& Cloneset, int CloneNo, const std::string& Table, int Line,
                int Col, const std::string& Value);
  // Recalculates the formulas that read a cell that has changed.
  void CellChanged(const std::string& Form, const std::string& Cloneset, int CloneNo, const std::string& Table,
                   int Line, int Col);

  // Where a root's changed value goes: the OnCalculate handler when set
  // (false: the handler stores, and announces through SetValue if it
  // wants), otherwise the store (true: the formulas reading it must follow).
  bool StoreResult(TFormulaRootBlock& root, const std::string& oldValue);
  // The addresses that may read the target cell of a root (the dependency
  // index's answer, kept with the root until the index changes); ReadsCell
  // tells which of them do.
  const std::vector<TFormulaRootBlock::Reader>& ReaderCandidates(TFormulaRootBlock& root) const;
  // An address with templates reads a cell of its columns only while the
  // line satisfies the templates; lines that do not are left out unless a
  // tested cell is itself computed (it may come to satisfy them during the
  // calculation).
  bool ReadsCell(const TAddressFormulaBlock& address, const TStorageCoord& cell) const;

  TFormulaNotifyProc OnCalculate;
  // Told after the engine wrote a computed value into the store (without an
  // OnCalculate handler): for a view that shows the store's cells. It must
  // not change formulas or the store.
  std::function<void(const TStorageCoord& cell, const std::string& value)> OnStored;

  size_t FormulaCount() const { return roots_.size(); }
  TAddressList& Addresses() { return addresses_; }
  uint64_t NextSeq() { return ++seq_; }

 private:
  // Runs a recalculation from the seeds; while one runs (a handler wrote a
  // value), the seeds wait for the next pass, which starts when it ends.
  void Recalculate(std::vector<TRecalcSeed> seeds);
  void Instantiate(const TFormulaRootBlock& model, int cloneNo, int line);
  TFormulaRootBlock* Adopt(std::unique_ptr<TFormulaRootBlock> root);
  void Recache(TFormulaRootBlock& root);
  TCloneParams CloneParams(const std::string& form, const std::string& cloneset, int cloneNo) const;
  static std::string CoordKey(const TStorageCoord& c);
  bool Matches(const TFormulaRootBlock& root, const std::string& form, const std::string& table) const;

  TDataStorage* storage_ = nullptr;
  TIngLex lex_;
  std::unordered_map<std::string, TFormulaFunction, TextHash, TextEqual> functions_;
  std::unordered_map<std::string, TFormulaFunction, TextHash, TextEqual> methods_;
  std::map<std::string, std::string, TextLess> names_;
  TAddressList addresses_;
  std::vector<std::unique_ptr<TFormulaRootBlock>> roots_;
  std::unordered_map<std::string, TFormulaRootBlock*> byCoord_;
  uint64_t seq_ = 0;
  TRecalcPass recalc_;
  bool recalculating_ = false;
  std::vector<TRecalcSeed> waitingSeeds_;
};

}  // namespace vexa
