#pragma once
// What the block tree of a tests file needs from the run that executes it.
// TRepTests implements it over the data store; the blocks know nothing of
// the store, the error file or the user interface.
//
// All calls happen on the thread that runs the tests. Errors: any call may
// throw ERelRuntimeError (ends the run) and the runner's internal signals.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relations/rel_value.h"

namespace vexa {

class TRefBlk;
class TLimitedErrBlk;

// Where a value came from: the location an error is reported at.
struct TLocRec {
  std::string form;
  std::string cloneset;
  int clone = 0;
  std::string table;
  int line = 0;
  int col = 0;
  int rank = 0;
  TFixed diff = 0;

  bool Empty() const { return form.empty() && table.empty() && line == 0 && col == 0; }
  // Everything but the difference.
  void CopyLocation(const TLocRec& o) {
    form = o.form, cloneset = o.cloneset, clone = o.clone, table = o.table;
    line = o.line, col = o.col, rank = o.rank;
  }
};

// The values a failed test reports.
struct TTestFailure {
  TLocRec loc;
  std::string diffText;
};

// The variables the runner gives a meaning (the context of references and the
// places errors are reported at). They live in fixed slots: the blocks read
// and restore them for every line of a loop, so a lookup by name would cost
// more than the test itself.
enum class TContextVar : uint8_t {
  Form, Part, Cloneset, Clone, Line, Col, GroupCol, ErrForm, ErrPart, ErrCloneset
};
inline constexpr size_t kContextVarCount = 10;

// The slot of a variable name (without regard to case); nothing for the
// names that are plain variables.
std::optional<TContextVar> ContextVarOf(std::string_view name);

class IRelationsRun {
 public:
  virtual ~IRelationsRun() = default;

  // Variables (names without regard to case). The context names (form,
  // part, cloneset, errform, errpart, errcloneset, clone, line, col,
  // groupcol) change the context as well.
  virtual std::string GetVar(const std::string& name) = 0;
  virtual void SetVar(const std::string& name, const std::string& value) = 0;
  // The same for a context variable by its slot: what GetVar and SetVar do
  // for its name. The reference stays valid until the variable is set.
  virtual const std::string& Context(TContextVar v) = 0;
  virtual void SetContext(TContextVar v, std::string_view value) = 0;
  virtual std::string Form() = 0;
  virtual std::string Part() = 0;
  virtual std::string CloneSet() = 0;
  virtual int Clone() = 0;
  virtual int Line() = 0;
  virtual int Col() = 0;
  virtual int GroupCol() = 0;

  // Listing mode: no data, no errors, every condition enabled.
  virtual bool Listing() = 0;

  // Data.
  virtual std::string ReadRef(const TRefBlk& ref, TLocRec& loc) = 0;
  virtual std::string ReadCloneParam(const std::string& name) = 0;
  virtual std::string CallFunction(const std::string& name, const std::vector<std::string>& args) = 0;
  virtual int LineCount(const std::string& form, const std::string& cloneset, int clone,
                        const std::string& table) = 0;
  virtual int CloneCount(const std::string& form, const std::string& cloneset) = 0;
  // Lines of `table` (current form, clone set and clone) whose column `col`
  // holds `value` exactly: the consecutive run from the first such line.
  virtual std::vector<int> FindLines(const std::string& table, int col, const std::string& value) = 0;
  // The internal form "group".
  virtual void GroupClear() = 0;
  virtual void GroupAdd(const std::string& key, int col, TFixed value) = 0;
  virtual int GroupLineCount() = 0;

  // Statements.
  virtual bool WhenEnabled(const std::string& name) = 0;
  // Called each time an error block starts: progress and termination.
  virtual void ErrorBlockStarted(const TLimitedErrBlk& blk) = 0;
  virtual bool ErrorEnabled(const std::string& no) = 0;
  virtual void ReportError(const TLimitedErrBlk& blk, const TTestFailure& failure) = 0;
  virtual void Alert(const std::string& text) = 0;
  virtual void AddRanks(const std::string& form, const std::string& cloneset, const std::string& table, int col,
                        const std::string& map) = 0;
  virtual void SetErrForms(const std::vector<std::string>& forms) = 0;
  // True when an error-forms list is set and holds `form`; `set` tells
  // whether a list is set at all.
  virtual bool InErrForms(const std::string& form, bool& set) = 0;
  virtual void SetFindAlias(const std::string& alias, const std::string& url) = 0;
};

}  // namespace vexa
