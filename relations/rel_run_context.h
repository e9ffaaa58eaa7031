#pragma once
// The state of one run of the tests and the operations the block tree calls
// on it (IRelationsRun): variables, references into the data store with the
// owner's translations, default tables and ranks, the functions over data,
// error enabling and reporting into the error collector.
//
// A run context is made by TRepTests for one run (or one listing pass) and
// lives no longer than its owner, whose collections it reads as they are.
// Listing mode reads no data and reports nothing: it records the forms and
// tables the trees refer to.
//
// Threads: the thread that runs the tests. Errors: as IRelationsRun; the
// owner's termination ends a tree by ETerminateSignal.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "data/RepDatas_classic.h"
#include "relations/rel_blocks.h"
#include "relations/rel_error_file.h"
#include "relations/rel_run.h"

namespace vexa {

class TRepTests;

// Where a reference reads once translations apply.
struct TTarget {
  std::string form, cloneset, table;
  bool group = false;  // the internal form "group", not the store
};

class TRepTestsRun : public IRelationsRun {
 public:
  TRepTestsRun(TRepTests& owner, bool listing) : t_(owner), listing_(listing) { ResetVariables(); }

  TDataStorage Store;
  TTestsFile Collector;
  int64_t Total = 0, Position = 0;
  int Multy = 0;
  // Listing mode: referenced forms, and per relation the (form, table) pairs.
  std::vector<std::string> ListedForms;
  std::map<std::string, std::vector<std::string>, TextLess> RelationRefs;

  // Variables as a run starts: the context at its defaults, then the
  // owner's variables; the error-forms list cleared.
  void ResetVariables();
  // Executes the trees of the owner's tests files in order. Termination
  // ends the current file's tree.
  void ExecuteTrees();
  // Drops the loaded data (the next company of a multi-company run).
  void ClearData();

  // ---- IRelationsRun ----
  std::string GetVar(const std::string& name) override;
  void SetVar(const std::string& name, const std::string& value) override;
  const std::string& Context(TContextVar v) override { return ctx_[Slot(v)]; }
  void SetContext(TContextVar v, std::string_view value) override;
  std::string Form() override { return form_; }
  std::string Part() override { return part_; }
  std::string CloneSet() override { return cloneset_; }
  int Clone() override { return clone_; }
  int Line() override { return line_; }
  int Col() override { return col_; }
  int GroupCol() override { return groupcol_; }
  bool Listing() override { return listing_; }

  std::string ReadRef(const TRefBlk& ref, TLocRec& loc) override;
  std::string ReadCloneParam(const std::string& name) override;
  std::string CallFunction(const std::string& name, const std::vector<std::string>& a) override;
  int LineCount(const std::string& form, const std::string& cs, int clone, const std::string& table) override;
  int CloneCount(const std::string& form, const std::string& cs) override;
  std::vector<int> FindLines(const std::string& table, int col, const std::string& value) override;
  void GroupClear() override { group_ = std::make_unique<TDataTable>(); }
  void GroupAdd(const std::string& key, int col, TFixed value) override;
  int GroupLineCount() override { return listing_ ? 1 : group_->LineCount(); }

  bool WhenEnabled(const std::string& name) override;
  void ErrorBlockStarted(const TLimitedErrBlk& blk) override;
  bool ErrorEnabled(const std::string& no) override;
  void ReportError(const TLimitedErrBlk& blk, const TTestFailure& failure) override;
  void Alert(const std::string& text) override;
  void AddRanks(const std::string& form, const std::string& cs, const std::string& table, int col,
                const std::string& map) override;
  void SetErrForms(const std::vector<std::string>& forms) override;
  bool InErrForms(const std::string& form, bool& set) override;
  void SetFindAlias(const std::string& alias, const std::string& url) override;

 private:
  static size_t Slot(TContextVar v) { return static_cast<size_t>(v); }
  // Names compare without regard to case; equal bytes settle it at once.
  static bool SameName(const std::string& a, const std::string& b) { return a == b || SameText(a, b); }

  // Table "*" or empty: the default table of (form, clone set).
  std::string DefaultTable(const std::string& form, const std::string& cs) const;
  std::string DefaultParam(const std::string& form, const std::string& cs) const;
  // Where a reference really reads: translations applied.
  const TTarget& Translate(const std::string& form, const std::string& cs, const std::string& table);
  const TTarget& TranslateUncached(const std::string& form, const std::string& cs, const std::string& table);
  void RecordRef(const TTarget& target);
  std::string Random(int below) { return std::to_string(rng_() % static_cast<unsigned>(below)); }
  std::string CutRank(const std::string& value, const std::string& form, const std::string& cs,
                      const std::string& table, int col, int rank) const;
  std::string Cell(const TTarget& target, int clone, int line, int col);
  TDataTable* ListTable(const std::string& form, const std::string& cs, int clone, const std::string& table);
  // The lines of a table holding `value` in `col`: the consecutive run
  // from the first one.
  static std::vector<int> RunOfLines(TDataTable* tb, int col, const std::string& value);
  static bool AnyFilled(TDataTable* tb, const std::vector<int>& lines, int col2);

  TRepTests& t_;
  bool listing_;
  std::unordered_map<std::string, std::string, TextHash, TextEqual> vars_;  // all but the context
  std::array<std::string, kContextVarCount> ctx_;
  const std::string& form_ = ctx_[Slot(TContextVar::Form)];
  const std::string& part_ = ctx_[Slot(TContextVar::Part)];
  const std::string& cloneset_ = ctx_[Slot(TContextVar::Cloneset)];
  std::string errNo_;
  int clone_ = 1, line_ = 0, col_ = 1, groupcol_ = 2;
  std::vector<std::string> errForms_;
  bool errFormsSet_ = false;
  std::unique_ptr<TDataTable> group_ = std::make_unique<TDataTable>();
  std::unordered_map<std::string, TTarget> targets_;
  struct {
    std::string form, cs, table;
    const TTarget* target = nullptr;
  } targetMemo_;
  struct {
    const TTarget* target = nullptr;
    int clone = 0;
    TDataTable* table = nullptr;
  } tableMemo_;
  std::mt19937 rng_{20100101};
};

}  // namespace vexa
