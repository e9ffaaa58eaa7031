#include "formulas/IngFormulas.h"

#include <algorithm>

#include "data/RepDatas_classic.h"
#include "formulas/formula_parser.h"
#include "formulas/formula_tokens.h"

namespace vexa {

// AddFormula returns this as the Error text when IsList is set and Line is above 1, before
// anything is parsed.
const char* const kListLineMessage = "Для списка нельзя установить формулу для строки большей 1";
const char* const kCycleValue = "#ЦИКЛ";

// The recalculation pass is built with the engine itself, and the lexer gets the formula tokens
// here so that every later AddFormula can parse.
TIngFormulas::TIngFormulas() : recalc_(*this) { RegisterFormulaTokens(lex_); }

TIngFormulas::~TIngFormulas() {
  // Roots unregister their addresses from the index, which must still exist.
  roots_.clear();
}

void TIngFormulas::SetStorage(TDataStorage* storage) { storage_ = storage; }

void TIngFormulas::AddFunction(const std::string& name, TFormulaFunction fn) { functions_[name] = std::move(fn); }

void TIngFormulas::AddMethod(const std::string& object, const std::string& method, TFormulaFunction fn) {
  // The tab between object and method keeps pairs such as "a"+"bc" and "ab"+"c" apart; FindMethod
  // builds the same key to look them up.
  methods_[object + "\t" + method] = std::move(fn);
}

const TFormulaFunction* TIngFormulas::FindFunction(const std::string& name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

const TFormulaFunction* TIngFormulas::FindMethod(const std::string& object, const std::string& method) const {
  auto it = methods_.find(object + "\t" + method);
  return it == methods_.end() ? nullptr : &it->second;
}

// An unknown name gets a reference to a function-local static empty string, so the returned
// reference never dangles.
const std::string& TIngFormulas::NamedValue(const std::string& name) const {
  static const std::string empty;
  auto it = names_.find(name);
  return it == names_.end() ? empty : it->second;
}

// emplace leaves the value of a name that is already registered unchanged.
void TIngFormulas::RegisterName(const std::string& name) { names_.emplace(name, std::string()); }

// byCoord_ is keyed on this, with tab-separated parts, so two roots with the same form, clone set,
// clone, table, line and column share one key.
std::string TIngFormulas::CoordKey(const TStorageCoord& c) {
  return FormulaIndexKey(c.Form, c.Cloneset, CloneKeyPart(c.CloneNo), c.Table) + "\t" + std::to_string(c.Line) +
         "\t" + std::to_string(c.Col);
}

// Copies the store's parameters of one clone into name/value pairs; the result is empty without a
// store or when the clone has none.
TCloneParams TIngFormulas::CloneParams(const std::string& form, const std::string& cloneset, int cloneNo) const {
  TCloneParams out;
  if (!storage_) return out;
  if (const TParamList* p = storage_->GetCloneParams(form, cloneset, cloneNo)) {
    for (int i = 0; i < p->Count(); ++i) out.emplace_back(p->Name(i), p->ValueAt(i));
  }
  return out;
}

// Any earlier root under the same key is displaced in byCoord_. The pointer returned stays valid
// as long as roots_ owns the unique_ptr.
TFormulaRootBlock* TIngFormulas::Adopt(std::unique_ptr<TFormulaRootBlock> root) {
  TFormulaRootBlock* r = root.get();
  byCoord_[CoordKey(r->Coord())] = r;
  roots_.push_back(std::move(root));
  return r;
}

// Loads the target cell's present store value as the root's cached value, or "" when no store is
// set.
void TIngFormulas::Recache(TFormulaRootBlock& root) {
  const TStorageCoord& c = root.Coord();
  root.SetCached(storage_ ? storage_->GetValue(c.Form, c.Cloneset, c.CloneNo, c.Table, c.Line, c.Col) : "");
}

// The model's clone parameters are swapped for those of cloneNo, and its line is replaced by line.
// The column is kept.
void TIngFormulas::Instantiate(const TFormulaRootBlock& model, int cloneNo, int line) {
  TCloneParams params = CloneParams(model.Coord().Form, model.Coord().Cloneset, cloneNo);
  TRebind to{cloneNo, &params, model.Coord().Col, line};
  TStorageCoord target = model.Coord();
  target.CloneNo = cloneNo;
  target.Line = line;
  // The same cell added again (a template read once more) reuses its root.
  if (auto it = byCoord_.find(CoordKey(target)); it != byCoord_.end()) {
    it->second->Rebind(to);
    Recache(*it->second);
    return;
  }
  // A new copy is rebound before Register and Adopt, so both of them see the target clone and
  // line, not the model's.
  std::unique_ptr<TFormulaRootBlock> copy = model.CloneRoot();
  copy->Rebind(to);
  copy->Register();
  Recache(*copy);
  Adopt(std::move(copy));
}

void TIngFormulas::AddFormula(const std::string& Form, const std::string& Cloneset, std::string& Error, int Decimals,
                              bool IsList, const std::string& FormulaText, int Col, int Line,
                              const std::string& Table) {
  // Cleared first, so a caller sees "" for success and also for text that is no formula.
  Error.clear();
  if (IsList && Line > 1) {
    Error = kListLineMessage;
    return;
  }
  TStorageCoord coord;
  coord.Form = Form;
  coord.Cloneset = Cloneset;
  coord.CloneNo = 1;
  // These clone-1 parameters are handed to Rebind by address. coord lives until the function
  // returns.
  coord.Params = CloneParams(Form, Cloneset, 1);
  coord.Table = Table;
  coord.Line = Line;
  coord.Col = Col;
  // Leading and trailing blanks are ignored, so " =7" is a formula. Text without "=" returns with
  // no root and no error.
  std::string_view text = TrimView(FormulaText);
  if (text.empty() || text.front() != '=') return;

  TFormulaRootBlock* root = nullptr;
  bool created = false;
  // A root already at this cell is reused as it is, and FormulaText is not parsed again for it.
  if (auto it = byCoord_.find(CoordKey(coord)); it != byCoord_.end()) root = it->second;
  try {
    if (!root) {
      auto fresh = std::make_unique<TFormulaRootBlock>(this, coord, Decimals);
      TFormulaParser parser(*this, lex_, fresh->Coord());
      fresh->SetExpression(parser.ParseFormula(FormulaText));
      fresh->Register();
      root = Adopt(std::move(fresh));
      // created marks the root as new, so the catch below removes only a root this call made.
      created = true;
    }
    root->Rebind(TRebind{1, &coord.Params, Col, Line});
    Recache(*root);
    // Clone 1 is the root itself, so a clone set of 3 clones gets instances for clones 2 and 3
    // only.
    if (!Cloneset.empty() && storage_) {
      for (int k = 2, n = storage_->CloneCount(Form, Cloneset); k <= n; ++k) Instantiate(*root, k, Line);
    }
    if (IsList && storage_) {
      for (int k = 1, n = storage_->CloneCount(Form, Cloneset); k <= n; ++k) {
        for (int l = 2, last = storage_->LineCount(Form, Cloneset, k, Table); l <= last; ++l) {
          Instantiate(*root, k, l);
        }
      }
    }
  } catch (const std::exception& e) {
    Error = e.what();
    // The fresh root is looked up by pointer and erased, together with its byCoord_ key. A reused
    // root stays in place.
    if (created) {
      byCoord_.erase(CoordKey(root->Coord()));
      roots_.erase(std::find_if(roots_.begin(), roots_.end(), [root](const auto& r) { return r.get() == root; }));
    }
  }
}

// "*" matches any form or table. Otherwise the names are compared with SameText.
bool TIngFormulas::Matches(const TFormulaRootBlock& root, const std::string& form, const std::string& table) const {
  return (form == "*" || SameText(root.Coord().Form, form)) && (table == "*" || SameText(root.Coord().Table, table));
}

void TIngFormulas::Calculate(const std::string& Form, const std::string& Table) {
  std::vector<TRecalcSeed> seeds;
  for (const auto& root : roots_) {
    // These seeds name no address, whereas CellChanged's seeds carry the address that saw the
    // change.
    if (Matches(*root, Form, Table)) seeds.push_back({root.get(), nullptr});
  }
  Recalculate(std::move(seeds));
}

void TIngFormulas::Recalculate(std::vector<TRecalcSeed> seeds) {
  waitingSeeds_.insert(waitingSeeds_.end(), seeds.begin(), seeds.end());
  // Reentered from a handler that called SetValue: the seeds wait in the queue, and the outer loop
  // below runs them once the current pass ends.
  if (recalculating_) return;
  recalculating_ = true;
  // The guard clears the flag and any waiting seeds on every exit, exceptions included, so a
  // failed pass does not block later calls.
  struct Reset {
    TIngFormulas& engine;
    ~Reset() {
      engine.recalculating_ = false;
      engine.waitingSeeds_.clear();
    }
  } reset{*this};
  while (!waitingSeeds_.empty()) {
    // exchange hands the whole queue to the pass and leaves it empty, so seeds added during Run
    // form the next pass.
    recalc_.Run(std::exchange(waitingSeeds_, {}));
  }
}

const std::vector<TFormulaRootBlock::Reader>& TIngFormulas::ReaderCandidates(TFormulaRootBlock& root) const {
  TFormulaRootBlock::ReaderCache& cache = root.Readers();
  // The list is rebuilt only when the index generation has moved since the list was filled.
  // Otherwise the list kept with the root is returned.
  if (cache.generation != addresses_.Generation()) {
    // The root's own copy of its clone's parameters: the ones its instances
    // (and the addresses reading it) were made with. A root moved to other
    // parameters is registered anew, which starts a new generation.
    const TStorageCoord& c = root.Coord();
    cache.readers.clear();
    for (TAddressFormulaBlock* a :
         addresses_.Candidates(c.Form, c.Cloneset, c.CloneNo, c.Table, c.Line, c.Col, &c.Params)) {
      cache.readers.push_back({a, a->Owner(), !a->Coord().Templates.empty()});
    }
    cache.generation = addresses_.Generation();
  }
  return cache.readers;
}

bool TIngFormulas::ReadsCell(const TAddressFormulaBlock& address, const TStorageCoord& cell) const {
  const TFormulaCoord& a = address.Coord();
  // An address reads the cell when it has no templates, or when the cell's column is one its
  // templates test, since changing such a column can move lines in or out.
  if (a.Templates.empty() || a.TemplatesTestCol(cell.Col)) return true;
  const TDataTable* table =
      storage_ ? storage_->GetTable(cell.Form, cell.Cloneset, cell.CloneNo, cell.Table) : nullptr;
  if (!table || address.LineMatches(*table, cell.Line)) return true;
  for (const auto& group : a.Templates) {
    for (const auto& item : group) {
      TStorageCoord tested = cell;
      tested.Col = item.Col;
      if (byCoord_.contains(CoordKey(tested))) return true;
    }
  }
  return false;
}

void TIngFormulas::RemoveFormulas(const std::string& Form, const std::string& Table) {
  // stable_partition keeps the remaining roots in their order at the front. The byCoord_ keys are
  // erased while the removed roots still exist, because CoordKey needs their coordinates.
  auto keep = std::stable_partition(roots_.begin(), roots_.end(),
                                    [&](const auto& r) { return !Matches(*r, Form, Table); });
  for (auto it = keep; it != roots_.end(); ++it) byCoord_.erase(CoordKey((*it)->Coord()));
  roots_.erase(keep, roots_.end());
}

void TIngFormulas::CollectSources(const std::string& Form, const std::string& Table,
                                  std::vector<std::string>& list) const {
  for (const auto& r : roots_) {
    if (Matches(*r, Form, Table)) r->CollectSources(list);
  }
}

void TIngFormulas::DependentCells(const std::string& Form, const std::string& Cloneset, std::vector<std::string>& list,
                                  int Col, int Line, const std::string& Table, int CloneNo) const {
  TCloneParams params = CloneParams(Form, Cloneset, CloneNo);
  for (TAddressFormulaBlock* a : addresses_.Candidates(Form, Cloneset, CloneNo, Table, Line, Col, &params)) {
    const TStorageCoord& c = a->Owner()->Coord();
    // The entry carries no clone number. A linear search skips entries already in the list,
    // including ones from earlier calls.
    std::string cell = c.Form + "," + c.Cloneset + "," + c.Table + "," + std::to_string(c.Line) + "," +
                       std::to_string(c.Col);
    if (std::find(list.begin(), list.end(), cell) == list.end()) list.push_back(std::move(cell));
  }
}

void TIngFormulas::SetValue(const std::string& Form, const std::string& Cloneset, int CloneNo,
                            const std::string& Table, int Line, int Col, const std::string& Value) {
  if (!storage_) return;
  // Writing a value equal to the stored one changes nothing and triggers no recalculation.
  if (storage_->GetValue(Form, Cloneset, CloneNo, Table, Line, Col) == Value) return;
  storage_->SetValue(Form, Cloneset, CloneNo, Table, Line, Col, Value);
  CellChanged(Form, Cloneset, CloneNo, Table, Line, Col);
}

void TIngFormulas::CellChanged(const std::string& Form, const std::string& Cloneset, int CloneNo,
                               const std::string& Table, int Line, int Col) {
  TCloneParams params = CloneParams(Form, Cloneset, CloneNo);
  std::vector<TRecalcSeed> seeds;
  // Each reader that the index names for the cell seeds its owner, together with the address
  // itself.
  for (TAddressFormulaBlock* a : addresses_.Candidates(Form, Cloneset, CloneNo, Table, Line, Col, &params)) {
    seeds.push_back({a->Owner(), a});
  }
  if (!seeds.empty()) Recalculate(std::move(seeds));
}

bool TIngFormulas::StoreResult(TFormulaRootBlock& root, const std::string& oldValue) {
  const TStorageCoord& c = root.Coord();
  // When a handler is set, the store is not written and the result is false, so the handler alone
  // decides what follows.
  if (OnCalculate) {
    OnCalculate(c.Form, c.Cloneset, c.CloneNo, c.Table, c.Line, c.Col, oldValue, root.Value());
    return false;
  }
  // Without a handler and without a store nothing is written, and the result is false.
  if (!storage_) return false;
  storage_->SetValue(c.Form, c.Cloneset, c.CloneNo, c.Table, c.Line, c.Col, root.Value());
  if (OnStored) OnStored(c, root.Value());
  return true;
}

}  // namespace vexa
