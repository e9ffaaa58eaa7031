/*
 * Runs a tree of relation-check blocks against an IRelationsRun, and writes that tree to or reads
 * it from a byte cache. List blocks run their children in order and share one location record and
 * output string. Loops and place-changing blocks move context variables in the run and put them
 * back when they finish. A failing test climbs the Parent links to the nearest error block, which
 * counts and reports the failure. In the cache each block is a class byte followed by its own
 * fields, and a zero byte stands for an absent block; reading recurses, with a per-thread depth
 * limit.
 */
#include "relations/rel_blocks.h"

#include <array>
#include <cstring>

#include "base/utf8.h"

namespace vexa {
namespace {

// Saves context variables and puts them back (in reverse order, as setting
// them has effects) when the scope ends, also when a block ends by an
// exception. It runs for every line of every error block, so it keeps the
// values inline instead of allocating.
template <size_t N>
class TVarSaver {
 public:
  // Takes a copy of each variable's current value, in the order given.
  TVarSaver(IRelationsRun& run, const TContextVar (&vars)[N]) : run_(run) {
    for (size_t i = 0; i < N; ++i) saved_[i] = {vars[i], run.Context(vars[i])};
  }
  ~TVarSaver() {
    // Walks the array from the last entry back to the first, so the first variable saved is the
    // last one set back.
    for (size_t i = N; i-- > 0;) run_.SetContext(saved_[i].first, saved_[i].second);
  }
  // Copying is disabled because two copies would each put the values back when they end.
  TVarSaver(const TVarSaver&) = delete;
  TVarSaver& operator=(const TVarSaver&) = delete;

 private:
  IRelationsRun& run_;
  std::array<std::pair<TContextVar, std::string>, N> saved_;
};

// What an error block, or a loop over another form's lines, moves and puts back.
constexpr TContextVar kPlaceVars[] = {TContextVar::Form, TContextVar::Cloneset, TContextVar::Clone, TContextVar::Part,
                                      TContextVar::Line};

// A name equal to "part" (compared with SameText) means the current part is kept instead of being
// replaced by that name.
bool IsPartWord(const std::string& k) { return SameText(k, "part"); }

// Reads column `col` of line `line` of the current part through the run, as a
// reference in the tests would (so listing mode records it too).
std::string ReadCurrentLine(IRelationsRun& run, int col) {
  // LinePos Cur makes the reference resolve to whatever line the Line context holds at this
  // moment; the location it fills is thrown away.
  TRefBlk ref;
  ref.LinePos = TRelPos::Cur;
  ref.ColNo = col;
  TLocRec scratch;
  return run.ReadRef(ref, scratch);
}

// Caps the nesting of ReadBlock calls, so a corrupt cache cannot recurse without bound.
constexpr int kMaxCacheDepth = 500;
// Declared thread_local, so reads running on different threads each keep their own depth count.
thread_local int gReadDepth = 0;

// Returns a new, empty block of the given class. A byte that matches no case falls out of the
// switch and reaches the throw.
TBlkPtr MakeBlock(TBlkClass c) {
  switch (c) {
    case TBlkClass::List: return std::make_unique<TLstBlk>();
    case TBlkClass::Err: return std::make_unique<TLimitedErrBlk>();
    case TBlkClass::If: return std::make_unique<TIfBlk>();
    case TBlkClass::When: return std::make_unique<TWhenBlk>();
    case TBlkClass::Set: return std::make_unique<TSetBlk>();
    case TBlkClass::Circle: return std::make_unique<TCircleBlk>();
    case TBlkClass::SumLines: return std::make_unique<TSumLinesBlk>();
    case TBlkClass::Group: return std::make_unique<TGroupBlk>();
    case TBlkClass::GroupPart: return std::make_unique<TGroupPartBlk>();
    case TBlkClass::Test: return std::make_unique<TTestBlk>();
    case TBlkClass::Alert: return std::make_unique<TAlertBlk>();
    case TBlkClass::Ranks: return std::make_unique<TRanksBlk>();
    case TBlkClass::Find: return std::make_unique<TFindBlk>();
    case TBlkClass::ErrForms: return std::make_unique<TErrFormsBlk>();
    case TBlkClass::SetFindAlias: return std::make_unique<TSetFindAliasBlk>();
    case TBlkClass::Logical: return std::make_unique<TLogicalBlk>();
    case TBlkClass::Ref: return std::make_unique<TRefBlk>();
    case TBlkClass::Const: return std::make_unique<TConstBlk>();
    case TBlkClass::Var: return std::make_unique<TVarBlk>();
    case TBlkClass::Param: return std::make_unique<TParamBlk>();
    case TBlkClass::Function: return std::make_unique<TFunctionBlk>();
  }
  throw ECacheError("unknown block class");
}

// Rejects null children because TLstBlk::Execute and CountTests dereference each child without a
// check.
void ReadList(TCacheReader& r, TLstBlk& list) {
  size_t n = r.Count();
  for (size_t i = 0; i < n; ++i) {
    TBlkPtr child = ReadBlock(r);
    if (!child) throw ECacheError("empty child");
    list.AddChild(std::move(child));
  }
}

// Writes the child count and then each child, in the order ReadList expects.
void WriteList(TCacheWriter& w, const TLstBlk& list) {
  w.I32(static_cast<int32_t>(list.Children.size()));
  for (const auto& c : list.Children) WriteBlock(w, c.get());
}

// The body is a separate list that AddChild does not link. Setting Parent here lets a test inside
// a Then or Else body climb through the if block to an enclosing error block.
std::unique_ptr<TLstBlk> ReadBody(TCacheReader& r, TBlk* parent) {
  auto body = std::make_unique<TLstBlk>();
  ReadList(r, *body);
  body->Parent = parent;
  return body;
}

}  // namespace

// ---- cache primitives ----

void TCacheWriter::I32(int32_t v) {
  // Writes the value little-endian, with byte i holding bits 8i to 8i+7. For example, 258 is
  // written as 02 01 00 00, and negative values go out as their two's-complement bits.
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Writes a length prefix and then the raw bytes, with no terminator, so embedded zero bytes
// survive.
void TCacheWriter::Str(const std::string& s) {
  I32(static_cast<int32_t>(s.size()));
  data_ += s;
}

uint8_t TCacheReader::U8() {
  // Every multi-byte read goes through here, so any read past the end throws instead of reading
  // garbage.
  if (pos_ >= data_.size()) throw ECacheError("truncated");
  return static_cast<uint8_t>(data_[pos_++]);
}

int32_t TCacheReader::I32() {
  uint32_t v = 0;
  // Rebuilds the value in the same byte order the writer uses, so bytes 02 01 00 00 give 258.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
  return static_cast<int32_t>(v);
}

size_t TCacheReader::Count(size_t minBytes) {
  int32_t n = I32();
  // Rejects negative counts and counts whose smallest encoding cannot fit in the bytes left. For
  // example, 10 items of at least 13 bytes each need 130 bytes, so a corrupt count cannot drive a
  // huge allocation.
  if (n < 0 || static_cast<size_t>(n) * minBytes > data_.size() - pos_) throw ECacheError("bad count");
  return static_cast<size_t>(n);
}

std::string TCacheReader::Str() {
  // Count(1) has already checked that n bytes remain, so the substring is never cut short.
  size_t n = Count(1);
  std::string s(data_.substr(pos_, n));
  pos_ += n;
  return s;
}

void WriteBlock(TCacheWriter& w, const TBlk* blk) {
  // A null block is written as the single byte 0, which ReadBlock turns back into nullptr.
  if (!blk) {
    w.U8(0);
    return;
  }
  w.U8(static_cast<uint8_t>(blk->Class()));
  blk->WriteTo(w);
}

TBlkPtr ReadBlock(TCacheReader& r) {
  uint8_t c = r.U8();
  if (c == 0) return nullptr;
  // A zero tag returns before this point, so only real blocks count toward the depth.
  if (gReadDepth >= kMaxCacheDepth) throw ECacheError("too deep");
  ++gReadDepth;
  // Lowers the depth on every exit from this function, including an exception thrown by ReadFrom.
  struct Leave {
    ~Leave() { --gReadDepth; }
  } leave;
  TBlkPtr blk = MakeBlock(static_cast<TBlkClass>(c));
  blk->ReadFrom(r);
  return blk;
}

// ---- TBlk ----

std::string TBlk::Eval(IRelationsRun& run, TLocRec& loc) {
  // Collects the block's output into a fresh string. With this overload the caller's location
  // record is filled.
  std::string out;
  Execute(run, loc, out);
  return out;
}

std::string TBlk::Eval(IRelationsRun& run) {
  // The location filled here is discarded, for callers that only need the value.
  TLocRec scratch;
  return Eval(run, scratch);
}

// ---- lists ----

void TLstBlk::AddChild(TBlkPtr child) {
  // Links the child back to this list, which is the path TTestBlk::Execute climbs to find its
  // error block.
  child->Parent = this;
  Children.push_back(std::move(child));
}

void TLstBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  // Children run in order and share the same location record and output string.
  for (auto& c : Children) c->Execute(run, loc, out);
}

// Returns the sum of the children's counts. Loop and if blocks override this to scale or choose
// among these sums.
int64_t TLstBlk::CountTests(IRelationsRun& run) {
  int64_t n = 0;
  for (auto& c : Children) n += c->CountTests(run);
  return n;
}

void TLstBlk::WriteTo(TCacheWriter& w) const { WriteList(w, *this); }
void TLstBlk::ReadFrom(TCacheReader& r) { ReadList(r, *this); }

int64_t TItemList::Count() const {
  int64_t n = 0;
  // A range counts to - from + 1, clamped at zero, and a plain item counts 1. For example, 3..7
  // gives 5 and 7..3 gives 0; doing the sum in 64 bits keeps extreme int bounds from overflowing.
  for (const auto& it : Items) n += it.range ? std::max<int64_t>(0, static_cast<int64_t>(it.to) - it.from + 1) : 1;
  return n;
}

std::vector<std::string> TItemList::Expand() const {
  std::vector<std::string> out;
  // The callback returns true to keep going; TLogicalBlk's In case returns false to stop early.
  ForEach([&](const std::string& s) {
    out.push_back(s);
    return true;
  });
  return out;
}

void TItemList::WriteTo(TCacheWriter& w) const {
  w.I32(static_cast<int32_t>(Items.size()));
  for (const auto& it : Items) {
    w.Str(it.text);
    w.U8(it.range ? 1 : 0);
    w.I32(it.from);
    w.I32(it.to);
  }
}

void TItemList::ReadFrom(TCacheReader& r) {
  // Each item takes at least 13 bytes: a 4-byte string length, the range flag, and two 4-byte
  // bounds.
  size_t n = r.Count(13);
  Items.resize(n);
  for (auto& it : Items) {
    it.text = r.Str();
    it.range = r.U8() != 0;
    it.from = r.I32();
    it.to = r.I32();
  }
}

// ---- error blocks ----

void TLimitedErrBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  // The counter is reset on each execution, so Limit applies to one pass through the block and not
  // to the whole run.
  reported_ = 0;
  // The run is told the block started even when the block turns out to be disabled.
  run.ErrorBlockStarted(*this);
  if (!run.ErrorEnabled(No)) return;
  // Puts back form, cloneset, clone, part and line after the body, even when a nested loop moved
  // them and then threw.
  TVarSaver saver(run, kPlaceVars);
  try {
    TLstBlk::Execute(run, loc, out);
  } catch (const ELimitReached& e) {
    // A limit signal thrown by an outer error block keeps unwinding; only this block's own signal
    // ends the body quietly.
    if (e.blk != this) throw;
  }
}

void TLimitedErrBlk::TestFailed(IRelationsRun& run, const TTestFailure& failure) {
  // A Limit of 0 or less means no limit. With Limit 2, two failures are reported, and the third
  // throws and stops the rest of the block's body.
  if (Limit > 0 && reported_ >= Limit) throw ELimitReached{this};
  ++reported_;
  run.ReportError(*this, failure);
}

void TLimitedErrBlk::WriteTo(TCacheWriter& w) const {
  w.I32(Kind);
  w.Str(No);
  w.I32(Limit);
  w.Str(Text);
  WriteList(w, *this);
}

void TLimitedErrBlk::ReadFrom(TCacheReader& r) {
  Kind = r.I32();
  // Only error kinds 1 to 5 are accepted.
  if (Kind < 1 || Kind > 5) throw ECacheError("bad error kind");
  No = r.Str();
  Limit = r.I32();
  Text = r.Str();
  ReadList(r, *this);
}

// ---- if / when ----

void TIfBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  // The condition is evaluated with a scratch location, so it does not touch the caller's record.
  if (IsTrueValue(Cond->Eval(run)))
    Then->Execute(run, loc, out);
  else if (Else)
    Else->Execute(run, loc, out);
}

// Only one branch runs, so the larger branch's count is used. The condition is not evaluated while
// counting.
int64_t TIfBlk::CountTests(IRelationsRun& run) {
  int64_t a = Then->CountTests(run);
  int64_t b = Else ? Else->CountTests(run) : 0;
  return std::max(a, b);
}

void TIfBlk::WriteTo(TCacheWriter& w) const {
  WriteBlock(w, Cond.get());
  WriteList(w, *Then);
  // A flag byte tells the reader whether an Else body follows.
  w.U8(Else ? 1 : 0);
  if (Else) WriteList(w, *Else);
}

void TIfBlk::ReadFrom(TCacheReader& r) {
  Cond = ReadBlock(r);
  if (!Cond) throw ECacheError("if without condition");
  Then = ReadBody(r, this);
  // Then and Else are read as separate bodies linked to this block, which keeps the failure path
  // up the Parent links intact.
  if (r.U8()) Else = ReadBody(r, this);
}

void TWhenBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  // The body runs only when the run reports this name as enabled.
  if (run.WhenEnabled(Name)) TLstBlk::Execute(run, loc, out);
}

void TWhenBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Name);
  WriteList(w, *this);
}

void TWhenBlk::ReadFrom(TCacheReader& r) {
  Name = r.Str();
  ReadList(r, *this);
}

// ---- variables ----

void TSetBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) {
  // Uses the evaluated Value block when there is one, and otherwise the Literal text.
  run.SetVar(Name, Value ? Value->Eval(run) : Literal);
  // The caption is stored under a name built from Literal, not from Name.
  if (HasCaption) run.SetVar("formCaption_" + Literal, Caption);
}

// Counting runs the assignment too, so later loops that depend on the variable are counted with
// the right value. The block itself adds no tests.
int64_t TSetBlk::CountTests(IRelationsRun& run) {
  TLocRec scratch;
  std::string out;
  Execute(run, scratch, out);
  return 0;
}

void TSetBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Name);
  w.Str(Literal);
  WriteBlock(w, Value.get());
  w.U8(HasCaption ? 1 : 0);
  w.Str(Caption);
}

void TSetBlk::ReadFrom(TCacheReader& r) {
  Name = r.Str();
  Literal = r.Str();
  Value = ReadBlock(r);
  HasCaption = r.U8() != 0;
  Caption = r.Str();
}

// ---- loops ----

namespace {

// Names the variable that a list loop sets; Params and any other type fall back to "param".
const char* LoopVariable(TLoopType t) {
  switch (t) {
    case TLoopType::Lines: return "line";
    case TLoopType::Cols: return "col";
    case TLoopType::Parts: return "part";
    default: return "param";
  }
}

}  // namespace

void TCircleBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  auto body = [&] { TLstBlk::Execute(run, loc, out); };
  // Steps the Line context through 1 to n but does not put it back; each caller wraps it in a
  // TVarSaver.
  auto lines = [&](int n) {
    for (int l = 1; l <= n; ++l) {
      run.SetContext(TContextVar::Line, std::to_string(l));
      body();
    }
  };
  switch (Type) {
    case TLoopType::Lines:
    case TLoopType::Cols:
    case TLoopType::Parts:
    case TLoopType::Params: {
      const char* var = LoopVariable(Type);
      // The loop variable's old value is restored both after the last item and when the body
      // throws.
      std::string saved = run.GetVar(var);
      try {
        List.ForEach([&](const std::string& item) {
          run.SetVar(var, item);
          body();
          return true;
        });
      } catch (...) {
        run.SetVar(var, saved);
        throw;
      }
      run.SetVar(var, saved);
      return;
    }
    case TLoopType::EachLine: {
      // With a second name, the loop walks the lines of part Name2 of form Name, clone 1, with no
      // cloneset. All five place variables are saved because all of them change.
      if (HasName2) {
        TVarSaver saver(run, kPlaceVars);
        run.SetContext(TContextVar::Form, Name);
        run.SetContext(TContextVar::Cloneset, "");
        run.SetContext(TContextVar::Clone, "1");
        run.SetContext(TContextVar::Part, Name2);
        lines(run.LineCount(Name, "", 1, Name2));
      } else {
        // Without a second name, only part and line move. A Name of "part" keeps the current part.
        TVarSaver saver(run, {TContextVar::Part, TContextVar::Line});
        if (!IsPartWord(Name)) run.SetContext(TContextVar::Part, Name);
        lines(run.LineCount(run.Form(), run.CloneSet(), run.Clone(), run.Part()));
      }
      return;
    }
    case TLoopType::EachClone: {
      TVarSaver saver(run, {TContextVar::Cloneset, TContextVar::Part, TContextVar::Clone});
      // With the word "part", the current part's name serves as the cloneset. Any other Name sets
      // both the cloneset and the part.
      std::string cs = IsPartWord(Name) ? run.Part() : Name;
      run.SetContext(TContextVar::Cloneset, cs);
      if (!IsPartWord(Name)) run.SetContext(TContextVar::Part, Name);
      int n = run.CloneCount(run.Form(), cs);
      for (int c = 1; c <= n; ++c) {
        run.SetContext(TContextVar::Clone, std::to_string(c));
        body();
      }
      return;
    }
    case TLoopType::GroupLines: {
      TVarSaver saver(run, {TContextVar::Part, TContextVar::Line});
      // Group lines are read under the part name "group".
      run.SetContext(TContextVar::Part, "group");
      lines(run.GroupLineCount());
      return;
    }
  }
}

int64_t TCircleBlk::CountTests(IRelationsRun& run) {
  // The body's count is multiplied by the number of iterations. For example, a body with 2 tests
  // over a list of the range 1..3 plus one single item runs 4 times, giving 8.
  int64_t body = TLstBlk::CountTests(run);
  switch (Type) {
    case TLoopType::Lines:
    case TLoopType::Cols:
    case TLoopType::Parts:
    case TLoopType::Params:
      return body * List.Count();
    case TLoopType::EachLine:
      // The HasName2 form of the line loop counts the body once and does not multiply by the other
      // form's line count.
      if (HasName2) return body;
      return body * run.LineCount(run.Form(), run.CloneSet(), run.Clone(), IsPartWord(Name) ? run.Part() : Name);
    case TLoopType::EachClone:
      return body * run.CloneCount(run.Form(), IsPartWord(Name) ? run.Part() : Name);
    default:
      return body;
  }
}

void TCircleBlk::WriteTo(TCacheWriter& w) const {
  w.U8(static_cast<uint8_t>(Type));
  List.WriteTo(w);
  w.Str(Name);
  w.Str(Name2);
  w.U8(HasName2 ? 1 : 0);
  WriteList(w, *this);
}

void TCircleBlk::ReadFrom(TCacheReader& r) {
  uint8_t t = r.U8();
  // The loop type byte must lie between 1 and the value of GroupLines.
  if (t < 1 || t > static_cast<uint8_t>(TLoopType::GroupLines)) throw ECacheError("bad loop");
  Type = static_cast<TLoopType>(t);
  List.ReadFrom(r);
  Name = r.Str();
  Name2 = r.Str();
  HasName2 = r.U8() != 0;
  ReadList(r, *this);
}

// ---- sums and groups ----

void TSumLinesBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) {
  // The sum starts from the variable's current value, so several sum blocks on one variable add
  // up.
  TFixed sum = FixedOf(run.GetVar(Var));
  {
    // This inner scope puts part and line back before the result is stored.
    TVarSaver saver(run, {TContextVar::Part, TContextVar::Line});
    run.SetContext(TContextVar::Part, Table);
    int n = run.LineCount(run.Form(), run.CloneSet(), run.Clone(), Table);
    for (int l = 1; l <= n; ++l) {
      run.SetContext(TContextVar::Line, std::to_string(l));
      // The condition is checked per line, with that line already set in the context.
      if (Cond && !IsTrueValue(Cond->Eval(run))) continue;
      sum = FixedAdd(sum, FixedOf(ReadCurrentLine(run, Col)));
    }
  }
  run.SetVar(Var, FormatFixedGeneral(sum));
}

void TSumLinesBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Var);
  w.Str(Table);
  w.I32(Col);
  WriteBlock(w, Cond.get());
}

void TSumLinesBlk::ReadFrom(TCacheReader& r) {
  Var = r.Str();
  Table = r.Str();
  Col = r.I32();
  Cond = ReadBlock(r);
}

void TGroupBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  // Nested group-part blocks read the column through the GroupCol context, which is put back when
  // this block ends.
  TVarSaver saver(run, {TContextVar::GroupCol});
  run.SetContext(TContextVar::GroupCol, std::to_string(Col));
  // When New is set, the groups are cleared before the body adds to them.
  if (New) run.GroupClear();
  TLstBlk::Execute(run, loc, out);
}

void TGroupBlk::WriteTo(TCacheWriter& w) const {
  w.U8(New ? 1 : 0);
  w.I32(Col);
  WriteList(w, *this);
}

void TGroupBlk::ReadFrom(TCacheReader& r) {
  New = r.U8() != 0;
  Col = r.I32();
  ReadList(r, *this);
}

void TGroupPartBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) {
  TVarSaver saver(run, {TContextVar::Part, TContextVar::Line});
  run.SetContext(TContextVar::Part, Table);
  int n = run.LineCount(run.Form(), run.CloneSet(), run.Clone(), Table);
  for (int l = 1; l <= n; ++l) {
    run.SetContext(TContextVar::Line, std::to_string(l));
    if (Cond && !IsTrueValue(Cond->Eval(run))) continue;
    std::string key = ReadCurrentLine(run, KeyCol);
    // Each selected line adds its ValueCol number to the group named by its KeyCol text, under the
    // column set by the enclosing group block.
    run.GroupAdd(key, run.GroupCol(), FixedOf(ReadCurrentLine(run, ValueCol)));
  }
}

void TGroupPartBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Table);
  w.I32(KeyCol);
  w.I32(ValueCol);
  WriteBlock(w, Cond.get());
}

void TGroupPartBlk::ReadFrom(TCacheReader& r) {
  Table = r.Str();
  KeyCol = r.I32();
  ValueCol = r.I32();
  Cond = ReadBlock(r);
}

// ---- tests ----

void TTestBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) {
  // This record gathers the location of the references the condition reads.
  TLocRec rec;
  std::string v = Cond->Eval(run, rec);
  if (run.Listing()) {
    // Only the references matter: evaluate the other parts for them.
    if (Value) Value->Eval(run);
    if (Cond2) Cond2->Eval(run);
    return;
  }
  // A passing test reports nothing.
  if (IsTrueValue(v)) return;
  // Overwrites a location field only with a non-empty context value. The ErrForm, ErrPart and
  // ErrCloneset calls come after the plain ones, so they win whenever they are set.
  auto over = [&](std::string& field, TContextVar var) {
    const std::string& x = run.Context(var);
    if (!x.empty()) field = x;
  };
  over(rec.form, TContextVar::Form);
  over(rec.table, TContextVar::Part);
  over(rec.cloneset, TContextVar::Cloneset);
  over(rec.form, TContextVar::ErrForm);
  over(rec.table, TContextVar::ErrPart);
  over(rec.cloneset, TContextVar::ErrCloneset);
  rec.clone = run.Clone();
  // The copy keeps the condition's location and difference before Value may overwrite them. The
  // difference is then put back from the copy.
  TLocRec copy = rec;
  if (Value) {
    Value->Eval(run, rec);
    rec.diff = copy.diff;
  }
  TTestFailure failure;
  // The difference text is evaluated against the condition's location, not against the one Value
  // changed.
  if (Cond2) failure.diffText = Cond2->Eval(run, copy);
  failure.loc = rec;
  // Goes to the nearest enclosing error block only. With no error block among the ancestors, the
  // failure is dropped.
  for (TBlk* p = Parent; p; p = p->Parent) {
    if (p->Class() == TBlkClass::Err) {
      static_cast<TLimitedErrBlk*>(p)->TestFailed(run, failure);
      return;
    }
  }
}

void TTestBlk::WriteTo(TCacheWriter& w) const {
  WriteBlock(w, Cond.get());
  WriteBlock(w, Value.get());
  WriteBlock(w, Cond2.get());
}

void TTestBlk::ReadFrom(TCacheReader& r) {
  Cond = ReadBlock(r);
  if (!Cond) throw ECacheError("test without condition");
  Value = ReadBlock(r);
  Cond2 = ReadBlock(r);
}

void TAlertBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) {
  std::string text;
  // The values of the conditions are joined with newlines, one per condition.
  for (size_t i = 0; i < Conds.size(); ++i) {
    if (i) text += "\n";
    text += Conds[i]->Eval(run);
  }
  // In listing mode the conditions are still evaluated for their references, but no alert is
  // raised.
  if (!run.Listing()) run.Alert(text);
}

void TAlertBlk::WriteTo(TCacheWriter& w) const {
  w.I32(static_cast<int32_t>(Conds.size()));
  for (const auto& c : Conds) WriteBlock(w, c.get());
}

void TAlertBlk::ReadFrom(TCacheReader& r) {
  size_t n = r.Count();
  for (size_t i = 0; i < n; ++i) {
    Conds.push_back(ReadBlock(r));
    if (!Conds.back()) throw ECacheError("empty alert");
  }
}

void TRanksBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) { run.AddRanks(Form, Cloneset, Table, Col, Map); }

void TRanksBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Form);
  w.Str(Cloneset);
  w.Str(Table);
  w.I32(Col);
  w.Str(Map);
}

void TRanksBlk::ReadFrom(TCacheReader& r) {
  Form = r.Str();
  Cloneset = r.Str();
  Table = r.Str();
  Col = r.I32();
  Map = r.Str();
}

void TFindBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  // Part and line are put back after the matching lines have been visited.
  TVarSaver saver(run, {TContextVar::Part, TContextVar::Line});
  if (!IsPartWord(Table)) run.SetContext(TContextVar::Part, Table);
  // The search value is evaluated once, before any line is visited.
  std::string v = Cond->Eval(run);
  // The body runs once for each line number FindLines returns, with Line set to that number.
  for (int l : run.FindLines(run.Part(), Col, v)) {
    run.SetContext(TContextVar::Line, std::to_string(l));
    TLstBlk::Execute(run, loc, out);
  }
}

void TFindBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Table);
  w.I32(Col);
  WriteBlock(w, Cond.get());
  WriteList(w, *this);
}

void TFindBlk::ReadFrom(TCacheReader& r) {
  Table = r.Str();
  Col = r.I32();
  Cond = ReadBlock(r);
  if (!Cond) throw ECacheError("find without condition");
  ReadList(r, *this);
}

// The list is expanded into separate entries before the run receives it.
void TErrFormsBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) { run.SetErrForms(List.Expand()); }

void TSetFindAliasBlk::Execute(IRelationsRun& run, TLocRec&, std::string&) { run.SetFindAlias(Alias, Url); }

void TSetFindAliasBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Alias);
  w.Str(Url);
}

void TSetFindAliasBlk::ReadFrom(TCacheReader& r) {
  Alias = r.Str();
  Url = r.Str();
}

// ---- values ----

void TLogicalBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  switch (Op) {
    case TLogicalOp::Neg:
      // The operand is read as a fixed-point number and its negation is formatted back to text.
      out = FormatFixedGeneral(-FixedOf(Left->Eval(run, loc)));
      return;
    case TLogicalOp::Not:
      out = BoolValue(!IsTrueValue(Left->Eval(run, loc)));
      return;
    case TLogicalOp::In: {
      // The operand's untrimmed value is kept only when its trimmed form matches a list item;
      // otherwise the result is empty. The search stops at the first match.
      out = Left->Eval(run, loc);
      std::string t = Trim(out);
      bool found = false;
      List.ForEach([&](const std::string& item) {
        found = SameText(t, item);
        return !found;
      });
      if (!found) out.clear();
      return;
    }
    case TLogicalOp::Like:
      out = Left->Eval(run, loc);
      // Like works the same way: the value is kept on a match and cleared otherwise.
      if (!LikeMatches(out, Pattern)) out.clear();
      return;
    default:
      break;
  }
  // Binary operators read the left operand into the caller's location and the right operand into a
  // separate record.
  std::string l = Left->Eval(run, loc);
  TLocRec rightLoc;
  std::string r = Right->Eval(run, rightLoc);
  // The location moves to the right operand only when it has one: with no
  // location on either side the difference keeps its sign.
  bool fromRight = loc.Empty() && !rightLoc.Empty();
  // When the left side has a location, the right side's location is used only if an error-form
  // list is set, the left form is not in it and the right form is.
  if (!loc.Empty()) {
    bool listSet = false;
    fromRight = !run.InErrForms(loc.form, listSet) && listSet && run.InErrForms(rightLoc.form, listSet);
  }
  if (fromRight) loc.CopyLocation(rightLoc);
  out = Compute(l, r, loc);
  // When the location came from the right operand, the sign of the difference that Compute stored
  // is flipped.
  if (fromRight) loc.diff = -loc.diff;
}

std::string TLogicalBlk::Compute(const std::string& l, const std::string& r, TLocRec& loc) const {
  // A difference is recorded only when the comparison fails and CompareValues supplies one.
  auto compare = [&](TCompareOp op) {
    TCompareResult res = CompareValues(op, l, r);
    if (!res.holds && res.hasDiff) loc.diff = res.diff;
    return BoolValue(res.holds);
  };
  switch (Op) {
    case TLogicalOp::Or: return BoolValue(IsTrueValue(l) || IsTrueValue(r));
    case TLogicalOp::And: return BoolValue(IsTrueValue(l) && IsTrueValue(r));
    case TLogicalOp::Eq: return compare(TCompareOp::Eq);
    case TLogicalOp::Ne: return compare(TCompareOp::Ne);
    case TLogicalOp::Lt: return compare(TCompareOp::Lt);
    case TLogicalOp::Gt: return compare(TCompareOp::Gt);
    case TLogicalOp::Le: return compare(TCompareOp::Le);
    case TLogicalOp::Ge: return compare(TCompareOp::Ge);
    case TLogicalOp::Approx: return compare(TCompareOp::Approx);
    case TLogicalOp::RoundEq: return compare(TCompareOp::RoundEq);
    case TLogicalOp::Concat: return l + r;
    // Arithmetic parses both sides as fixed-point numbers and formats the result in general form.
    case TLogicalOp::Add: return FormatFixedGeneral(FixedAdd(FixedOf(l), FixedOf(r)));
    case TLogicalOp::Sub: return FormatFixedGeneral(FixedSub(FixedOf(l), FixedOf(r)));
    case TLogicalOp::Mul: return FormatFixedGeneral(FixedMul(FixedOf(l), FixedOf(r)));
    case TLogicalOp::Div: return FormatFixedGeneral(FixedDiv(FixedOf(l), FixedOf(r)));
    // Unary operators never get here because Execute returns before calling Compute.
    default: return {};
  }
}

void TLogicalBlk::WriteTo(TCacheWriter& w) const {
  w.U8(static_cast<uint8_t>(Op));
  WriteBlock(w, Left.get());
  WriteBlock(w, Right.get());
  List.WriteTo(w);
  w.Str(Pattern);
}

void TLogicalBlk::ReadFrom(TCacheReader& r) {
  uint8_t op = r.U8();
  // The operator byte must lie between 1 and the value of Not.
  if (op < 1 || op > static_cast<uint8_t>(TLogicalOp::Not)) throw ECacheError("bad operator");
  Op = static_cast<TLogicalOp>(op);
  Left = ReadBlock(r);
  Right = ReadBlock(r);
  List.ReadFrom(r);
  Pattern = r.Str();
  // Neg, Not, In and Like need only a left operand; the other operators need both.
  bool unary = Op == TLogicalOp::Neg || Op == TLogicalOp::Not || Op == TLogicalOp::In || Op == TLogicalOp::Like;
  if (!Left || (!unary && !Right)) throw ECacheError("missing operand");
}

namespace {

// Abs uses the stored number, and the other positions offset from the current one. For example,
// with current 5, Prev2 gives 3 and Next gives 6.
int Relative(TRelPos pos, int number, int current) {
  switch (pos) {
    case TRelPos::Abs: return number;
    case TRelPos::Cur: return current;
    case TRelPos::Prev: return current - 1;
    case TRelPos::Next: return current + 1;
    case TRelPos::Prev2: return current - 2;
    case TRelPos::Next2: return current + 2;
  }
  // Reached only by a position value that matches no case, which falls back to the stored number.
  return number;
}

}  // namespace

int TRefBlk::ResolveLine(int current) const { return Relative(LinePos, LineNo, current); }
int TRefBlk::ResolveCol(int current) const { return Relative(ColPos, ColNo, current); }

void TRefBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) { out = run.ReadRef(*this, loc); }

void TRefBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Form);
  w.Str(Cloneset);
  w.U8(HasCloneset ? 1 : 0);
  w.Str(Table);
  w.U8(HasSelector ? 1 : 0);
  w.Str(SelParam);
  w.Str(SelValue);
  w.U8(SelIsVar ? 1 : 0);
  w.U8(static_cast<uint8_t>(LinePos));
  w.U8(static_cast<uint8_t>(ColPos));
  w.I32(LineNo);
  w.I32(ColNo);
  w.I32(Rank);
}

void TRefBlk::ReadFrom(TCacheReader& r) {
  Form = r.Str();
  Cloneset = r.Str();
  HasCloneset = r.U8() != 0;
  Table = r.Str();
  HasSelector = r.U8() != 0;
  SelParam = r.Str();
  SelValue = r.Str();
  SelIsVar = r.U8() != 0;
  uint8_t lp = r.U8(), cp = r.U8();
  // Only position bytes 0 to 5 are accepted.
  if (lp > 5 || cp > 5) throw ECacheError("bad position");
  LinePos = static_cast<TRelPos>(lp);
  ColPos = static_cast<TRelPos>(cp);
  LineNo = r.I32();
  ColNo = r.I32();
  Rank = r.I32();
}

void TFunctionBlk::Execute(IRelationsRun& run, TLocRec& loc, std::string& out) {
  std::vector<std::string> args;
  args.reserve(Args.size());
  // Arguments are evaluated left to right and all fill the same location record.
  for (auto& a : Args) args.push_back(a->Eval(run, loc));
  out = run.CallFunction(Name, args);
}

void TFunctionBlk::WriteTo(TCacheWriter& w) const {
  w.Str(Name);
  w.I32(static_cast<int32_t>(Args.size()));
  for (const auto& a : Args) WriteBlock(w, a.get());
}

void TFunctionBlk::ReadFrom(TCacheReader& r) {
  Name = r.Str();
  size_t n = r.Count();
  for (size_t i = 0; i < n; ++i) {
    Args.push_back(ReadBlock(r));
    // Null arguments are rejected because Execute calls Eval on each argument.
    if (!Args.back()) throw ECacheError("empty argument");
  }
}

}  // namespace vexa
