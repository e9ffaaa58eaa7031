#pragma once
// The block tree of a parsed tests file.
//
// A tree is built by the parser (RepTestsParser.h) or restored from the
// compiled cache, and executed by the runner through IRelationsRun. Every
// block owns its children; `Parent` points up (not owned) and is set by
// AddChild. A tree is used by one thread at a time: error blocks keep the
// count of errors reported in their current run.
//
// Cache: WriteTo writes a block's own fields and its children; ReadBlock
// restores a block from its class id. Readers throw ECacheError on anything
// that does not fit (truncation, foreign data), never crash.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "relations/rel_run.h"

namespace vexa {

class ECacheError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCacheWriter {
 public:
  void U8(uint8_t v) { data_.push_back(static_cast<char>(v)); }
  void I32(int32_t v);
  void Str(const std::string& s);
  std::string& Data() { return data_; }

 private:
  std::string data_;
};

class TCacheReader {
 public:
  explicit TCacheReader(std::string_view data) : data_(data) {}
  uint8_t U8();
  int32_t I32();
  // A count of items that follow, each taking at least `minBytes` bytes.
  size_t Count(size_t minBytes = 1);
  std::string Str();
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Class ids in the cache.
enum class TBlkClass : uint8_t {
  List = 1, Err, If, When, Set, Circle, SumLines, Group, GroupPart, Test, Alert, Ranks, Find, ErrForms,
  SetFindAlias, Logical, Ref, Const, Var, Param, Function
};

class TBlk {
 public:
  virtual ~TBlk() = default;
  virtual TBlkClass Class() const = 0;
  // Statements: run. Values: compute into `out`, locations into `loc`.
  virtual void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) = 0;
  // The number of error blocks a run will execute (the test progress total).
  virtual int64_t CountTests(IRelationsRun&) { return 0; }
  virtual void WriteTo(TCacheWriter& w) const = 0;
  virtual void ReadFrom(TCacheReader& r) = 0;

  TBlk* Parent = nullptr;

  // Helpers for values.
  std::string Eval(IRelationsRun& run, TLocRec& loc);
  std::string Eval(IRelationsRun& run);
};
using TBlkPtr = std::unique_ptr<TBlk>;

void WriteBlock(TCacheWriter& w, const TBlk* blk);  // class id 0 for none
TBlkPtr ReadBlock(TCacheReader& r);                 // none for class id 0

// A block with a body.
class TLstBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::List; }
  void AddChild(TBlkPtr child);
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  int64_t CountTests(IRelationsRun& run) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::vector<TBlkPtr> Children;
};

// "1..3,7,T2": items of a list; ranges are kept unexpanded.
struct TListItem {
  std::string text;
  bool range = false;  // from..to (empty when to < from)
  int32_t from = 0, to = 0;
};

class TItemList {
 public:
  std::vector<TListItem> Items;
  int64_t Count() const;
  // Calls f(item text) for every item in order; stops when f returns false.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& it : Items) {
      if (!it.range) {
        if (!f(it.text)) return;
        continue;
      }
      for (int64_t n = it.from; n <= it.to; ++n)
        if (!f(std::to_string(n))) return;
    }
  }
  std::vector<std::string> Expand() const;
  void WriteTo(TCacheWriter& w) const;
  void ReadFrom(TCacheReader& r);
};

// #ERROR, #DETAILS, #STRUCTURE, #CODE, #EXTRATEST.
class TLimitedErrBlk : public TLstBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Err; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  int64_t CountTests(IRelationsRun&) override { return 1; }
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;
  // A failed test inside the body: reports it, or ends the body once the
  // limit is reached.
  void TestFailed(IRelationsRun& run, const TTestFailure& failure);

  int Kind = 1;
  std::string No;
  int Limit = 0;
  std::string Text;

 private:
  int reported_ = 0;
};

class TIfBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::If; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  int64_t CountTests(IRelationsRun& run) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  TBlkPtr Cond;
  std::unique_ptr<TLstBlk> Then, Else;
};

class TWhenBlk : public TLstBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::When; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::string Name;
};

// #FORM, #PART, #FILENAME, #SET.
class TSetBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Set; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  int64_t CountTests(IRelationsRun& run) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::string Name;
  std::string Literal;  // used when Value is none
  TBlkPtr Value;
  // #FORM K;K2 also sets "formCaption_" + K.
  std::string Caption;
  bool HasCaption = false;
};

enum class TLoopType : uint8_t { Lines = 1, Cols, Parts, EachLine, EachClone, Params, GroupLines };

class TCircleBlk : public TLstBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Circle; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  int64_t CountTests(IRelationsRun& run) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  TLoopType Type = TLoopType::Lines;
  TItemList List;
  std::string Name, Name2;  // #FOREACHLINE K[;K2], #FOREACHCLONE K
  bool HasName2 = false;
};

class TSumLinesBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::SumLines; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::string Var, Table;
  int Col = 0;
  TBlkPtr Cond;
};

class TGroupBlk : public TLstBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Group; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  bool New = false;
  int Col = 2;
};

class TGroupPartBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::GroupPart; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::string Table;
  int KeyCol = 0, ValueCol = 0;
  TBlkPtr Cond;
};

class TTestBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Test; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  TBlkPtr Cond, Value, Cond2;
};

class TAlertBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Alert; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::vector<TBlkPtr> Conds;
};

class TRanksBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Ranks; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::string Form, Cloneset, Table, Map;
  int Col = 0;
};

class TFindBlk : public TLstBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Find; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::string Table;
  int Col = 0;
  TBlkPtr Cond;
};

class TErrFormsBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::ErrForms; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override { List.WriteTo(w); }
  void ReadFrom(TCacheReader& r) override { List.ReadFrom(r); }

  TItemList List;
};

class TSetFindAliasBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::SetFindAlias; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  std::string Alias, Url;
};

enum class TLogicalOp : uint8_t {
  Or = 1, And, Eq, Ne, Lt, Gt, Le, Ge, Approx, RoundEq, In, Like, Concat, Add, Sub, Mul, Div, Neg, Not
};

class TLogicalBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Logical; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;

  TLogicalOp Op = TLogicalOp::And;
  TBlkPtr Left, Right;   // Right is none for Neg, Not, In, Like
  TItemList List;        // In
  std::string Pattern;   // Like

 private:
  std::string Compute(const std::string& l, const std::string& r, TLocRec& loc) const;
};

// LINE and COL may be a number or relative to the current line / column.
enum class TRelPos : uint8_t { Abs = 0, Cur, Prev, Next, Prev2, Next2 };

class TRefBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Ref; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;
  int ResolveLine(int current) const;
  int ResolveCol(int current) const;

  std::string Form;      // empty: the current form
  std::string Cloneset;  // used when HasCloneset
  bool HasCloneset = false;
  std::string Table;     // empty: the current part; "*": the default table
  bool HasSelector = false;
  std::string SelParam, SelValue;  // {P:V}
  bool SelIsVar = false;           // V names a variable
  TRelPos LinePos = TRelPos::Abs, ColPos = TRelPos::Abs;
  int LineNo = 0, ColNo = 0;
  int Rank = 0;
};

class TConstBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Const; }
  void Execute(IRelationsRun&, TLocRec&, std::string& out) override { out = Value; }
  void WriteTo(TCacheWriter& w) const override { w.Str(Value); }
  void ReadFrom(TCacheReader& r) override { Value = r.Str(); }
  std::string Value;
};

class TVarBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Var; }
  void Execute(IRelationsRun& run, TLocRec&, std::string& out) override { out = run.GetVar(Name); }
  void WriteTo(TCacheWriter& w) const override { w.Str(Name); }
  void ReadFrom(TCacheReader& r) override { Name = r.Str(); }
  std::string Name;
};

class TParamBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Param; }
  void Execute(IRelationsRun& run, TLocRec&, std::string& out) override { out = run.ReadCloneParam(Name); }
  void WriteTo(TCacheWriter& w) const override { w.Str(Name); }
  void ReadFrom(TCacheReader& r) override { Name = r.Str(); }
  std::string Name;
};

class TFunctionBlk : public TBlk {
 public:
  TBlkClass Class() const override { return TBlkClass::Function; }
  void Execute(IRelationsRun& run, TLocRec& loc, std::string& out) override;
  void WriteTo(TCacheWriter& w) const override;
  void ReadFrom(TCacheReader& r) override;
  std::string Name;
  std::vector<TBlkPtr> Args;
};

// Internal signals of a run. A limit reached ends the body of its error
// block; termination ends the tree of the current tests file.
struct ELimitReached {
  const TLimitedErrBlk* blk;
};
struct ETerminateSignal {};

}  // namespace vexa
