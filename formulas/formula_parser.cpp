/*
 * A recursive-descent parser that turns formula text into a block tree, resolving each address
 * against the own target cell given at construction. Each rule returns null or false on failure.
 * Callers try alternatives with Mark/Restore on the lexer and commit with DropMark. Need records,
 * at the furthest point of failure, which token kinds were wanted, and ParseFormula reports the
 * error there. Precedence runs comparison, concatenation, sum, term, factor, with the middle three
 * becoming flat operation blocks. An address tries a list of prefix shapes and then gets its clone
 * set and clone from the selector or the own cell.
 */
#include "formulas/formula_parser.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/numbers.h"
#include "base/utf8.h"
#include "formulas/IngFormulas.h"
#include "formulas/formula_tokens.h"

namespace vexa {

namespace {

// Deeper nesting is refused rather than risking the stack.
constexpr int kMaxDepth = 200;

// Steps of the address forms, tried in the order below.
enum Step { kForm, kCloneset, kSel, kTable, kStarTable, kColon };

const std::vector<std::vector<Step>>& AddressForms() {
  // The first shape whose steps and LINES:COLS all parse wins, so fuller shapes come first. The
  // empty last shape is a bare LINES:COLS in the own form and table.
  static const std::vector<std::vector<Step>> forms = {
      {kForm, kColon, kCloneset, kColon, kTable, kColon},   // F:CS:T:
      {kForm, kColon, kCloneset, kColon, kStarTable},       // F:CS::
      {kForm, kColon, kSel, kColon, kTable, kColon},        // F:CS[..]:T:
      {kForm, kColon, kSel, kColon, kStarTable},            // F:CS[..]::
      {kSel, kColon, kTable, kColon},                       // CS[..]:T:
      {kSel, kColon, kStarTable},                           // CS[..]::
      {kForm, kColon, kTable, kColon},                      // F:T:
      {kForm, kColon, kStarTable},                          // F::
      {kTable, kColon},                                     // T:
      {},                                                   // LINES:COLS
  };
  return forms;
}

// The n of "(@+n)": digits only, so the one failure is a number too big for
// 64 bits, which is just as far out of range.
int64_t Offset(std::string_view digits) {
  int64_t n = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // For example, "12" gives 12, while twenty digits fail and give INT64_MAX, which ShiftPosition
  // later clamps.
  return result.ec == std::errc() ? n : std::numeric_limits<int64_t>::max();
}

}  // namespace

// A clone selector as written, turned into clone fields by ApplySelector. kNone means no selector
// was written.
struct TFormulaParser::Selector {
  enum Kind { kNone, kNumber, kOwn, kAll, kFirstParam, kParam, kParamOther, kParamText, kText } kind = kNone;
  std::string cloneset;
  int number = 1;
  std::string name;
  std::string name2;  // kParamOther: own parameter; kParamText: the text
};

TFormulaParser::TFormulaParser(TIngFormulas& engine, TIngLex& lex, const TStorageCoord& own)
    : engine_(engine), lex_(lex), own_(own) {}

// A kind is accepted, or the failure is recorded. A failure further on than any before replaces
// the expected set; one at the same point adds to it. If ")" and then ";" fail at one spot, both
// are listed.
bool TFormulaParser::Need(std::initializer_list<int> kinds, TLexRec& t) {
  if (lex_.Accept(kinds, t)) return true;
  auto here = lex_.Position();
  if (furthest_ < here || furthestKinds_.empty()) {
    furthest_ = here;
    furthestKinds_.clear();
  }
  if (here == furthest_) {
    for (int k : kinds) {
      if (std::find(furthestKinds_.begin(), furthestKinds_.end(), k) == furthestKinds_.end()) {
        furthestKinds_.push_back(k);
      }
    }
  }
  return false;
}

bool TFormulaParser::Need(std::initializer_list<int> kinds) {
  TLexRec t;
  return Need(kinds, t);
}

// Error tracking is reset for each text. A formula must be "=", one expression and the end of the
// text; anything else throws.
TBlockPtr TFormulaParser::ParseFormula(const std::string& text) {
  lex_.SetText(text);
  furthestKinds_.clear();
  furthest_ = {};
  TBlockPtr e;
  if (Need({ftEqual})) {
    e = Expression();
    if (e && Need({kLexEnd})) return e;
  }
  // Report at the furthest point the text was understood to.
  lex_.SetPosition(furthest_);
  TLexRec t;
  lex_.Expect(std::span<const int>(furthestKinds_.data(), furthestKinds_.size()), t);
  throw EIngLexException(lex_.Line(), lex_.Col(), "Ожидается [] найдено " + text);
}

// Comparisons do not chain. In "a<b<c", "a<b" is parsed and "<c" is left over, so the end check
// (or a closing parenthesis) then fails.
TBlockPtr TFormulaParser::Expression() {
  TBlockPtr left = Concat();
  if (!left) return nullptr;
  TLexRec op;
  if (!Need({ftLessEqual, ftGreaterEqual, ftNotEqual, ftEqual, ftLess, ftGreater}, op)) return left;
  TBlockPtr right = Concat();
  if (!right) return nullptr;
  return std::make_unique<TFormulaOperationBlock>(&engine_, op.Kind, std::move(left), std::move(right));
}

TBlockPtr TFormulaParser::Concat() { return Chain({ftConcat}, &TFormulaParser::Sum); }
TBlockPtr TFormulaParser::Sum() { return Chain({ftPlus, ftMinus}, &TFormulaParser::Term); }
TBlockPtr TFormulaParser::Term() { return Chain({ftMul, ftDiv}, &TFormulaParser::Factor); }

// Makes one flat block per level: "1+2-3" gives children 1, 2, 3 with plus, minus. A lone operand
// is returned without a wrapper, and a failed operand after an operator fails the chain.
TBlockPtr TFormulaParser::Chain(std::initializer_list<int> ops, TBlockPtr (TFormulaParser::*operand)()) {
  TBlockPtr first = (this->*operand)();
  if (!first) return nullptr;
  std::unique_ptr<TFormulaOperationBlock> chain;
  TLexRec op;
  while (Need(ops, op)) {
    TBlockPtr next = (this->*operand)();
    if (!next) return nullptr;
    if (!chain) chain = std::make_unique<TFormulaOperationBlock>(&engine_, std::move(first));
    chain->Append(op.Kind, std::move(next));
  }
  if (chain) return chain;
  return first;
}

TBlockPtr TFormulaParser::Factor() {
  // Depth counts the nested Factor calls through parentheses and arguments. Reaching kMaxDepth
  // makes this factor fail, and with it the formula.
  if (depth_ >= kMaxDepth) return nullptr;
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& x) : d(x) { ++d; }
    ~DepthGuard() { --d; }
  } guard(depth_);

  // Alternatives are tried from the same position in a fixed order: parenthesised expression,
  // address, call, literal, name. Text that reads as an address is therefore never taken as a call
  // or a name.
  lex_.Mark();
  if (Need({ftOpen})) {
    if (TBlockPtr e = Expression(); e && Need({ftClose})) {
      lex_.DropMark();
      return e;
    }
  }
  lex_.Restore();

  lex_.Mark();
  if (TBlockPtr a = Address()) {
    lex_.DropMark();
    return a;
  }
  lex_.Restore();

  lex_.Mark();
  if (TBlockPtr c = Call()) {
    lex_.DropMark();
    return c;
  }
  lex_.Restore();

  TLexRec t;
  if (Need({ftInteger, ftDecimal, ftString}, t)) return std::make_unique<TConstFormulaBlock>(&engine_, t.Text);
  if (Need({ftIdent}, t)) {
    engine_.RegisterName(t.Text);
    return std::make_unique<TFormulaNameBlock>(&engine_, t.Text);
  }
  return nullptr;
}

// identifier "." identifier "(" args ")"  |  identifier "(" args ")"
TBlockPtr TFormulaParser::Call() {
  // After the identifier, "." identifier "(" makes a method. The inner Mark/Restore only peeks at
  // "(", so the Need below consumes it in both cases. Otherwise the outer Restore rewinds to just
  // after the first identifier.
  TLexRec first;
  if (!Need({ftIdent}, first)) return nullptr;
  TLexRec second;
  bool method = false;
  lex_.Mark();
  if (Need({ftDot}) && Need({ftIdent}, second)) {
    lex_.Mark();
    method = Need({ftOpen});
    lex_.Restore();
  }
  if (method) {
    lex_.DropMark();
  } else {
    lex_.Restore();
  }
  if (!Need({ftOpen})) return nullptr;
  std::vector<TBlockPtr> args;
  if (!Arguments(args)) return nullptr;
  if (method) return std::make_unique<TFormulaMethodBlock>(&engine_, first.Text, second.Text, std::move(args));
  return std::make_unique<TFormulaFunctionBlock>(&engine_, first.Text, std::move(args));
}

bool TFormulaParser::Arguments(std::vector<TBlockPtr>& args) {
  // Arguments are separated by ";", and "()" gives none. A trailing ";" fails because another
  // expression is then required.
  if (Need({ftClose})) return true;
  do {
    TBlockPtr e = Expression();
    if (!e) return false;
    args.push_back(std::move(e));
  } while (Need({ftSemicolon}));
  return Need({ftClose});
}

// Names compare without regard to case. A parameter the own clone lacks gives an empty value.
std::string TFormulaParser::OwnParam(const std::string& name) const {
  for (const auto& [n, v] : own_.Params) {
    if (SameText(n, name)) return v;
  }
  return {};
}

// CloneNo and OwnClone both start as the own clone, and CloneFollows makes IsRelative true.
void TFormulaParser::FollowOwnClone(TFormulaCoord& c) const {
  c.CloneNo = own_.CloneNo;
  c.OwnClone = own_.CloneNo;
  c.CloneFollows = true;
}

// With own parameters A=1, B=2: "{@}" selects by A with value 1, and "{@B}" selects by B with
// value 2; both follow the own parameter. "{@X=@B}" selects clones whose X is 2, following B.
// "{@X=" literal "}" fixes the value. "[n]" is clone n, "[*]" and "{*}" are all clones, "[@]" or
// no selector is the own clone, and a braced literal alone gives clone 1.
void TFormulaParser::ApplySelector(const Selector& sel, TFormulaCoord& c) const {
  c.Cloneset = sel.cloneset;
  switch (sel.kind) {
    case Selector::kNumber:
      c.CloneNo = sel.number;
      break;
    case Selector::kAll:
      c.CloneNo = kAllClones;
      break;
    case Selector::kFirstParam:
      if (own_.Params.empty()) {
        FollowOwnClone(c);  // nothing to select by: the own clone
      } else {
        c.SelectName = c.OwnParamName = own_.Params.front().first;
        c.SelectValue = own_.Params.front().second;
      }
      break;
    case Selector::kParam:
      c.SelectName = c.OwnParamName = sel.name;
      c.SelectValue = OwnParam(sel.name);
      break;
    case Selector::kParamOther:
      c.SelectName = sel.name;
      c.OwnParamName = sel.name2;
      c.SelectValue = OwnParam(sel.name2);
      break;
    case Selector::kParamText:
      c.SelectName = sel.name;
      c.SelectValue = sel.name2;
      break;
    case Selector::kText:
      c.CloneNo = 1;
      break;
    case Selector::kOwn:
    case Selector::kNone:
      FollowOwnClone(c);
      break;
  }
}

// Square brackets take "@", "*" or a number. Braces take "*", the "@" forms or a literal. If the
// "@" forms fail before "=", the lexer rewinds to just after "{" and the content is read as a
// literal. After "@name=" the parser is committed, and only "@name" or a literal may follow.
bool TFormulaParser::ParseSelector(Selector& sel) {
  TLexRec t;
  if (!Need({ftName}, t)) return false;
  sel.cloneset = t.Text;
  if (Need({ftBracketOpen})) {
    if (Need({ftAt})) {
      sel.kind = Selector::kOwn;
    } else if (Need({ftMul})) {
      sel.kind = Selector::kAll;
    } else if (Need({ftInteger}, t)) {
      sel.kind = Selector::kNumber;
      sel.number = ParseIntDef(t.Text, 1);
    } else {
      return false;
    }
    return Need({ftBracketClose});
  }
  if (!Need({ftBraceOpen})) return false;
  if (Need({ftMul})) {
    sel.kind = Selector::kAll;
    return Need({ftBraceClose});
  }
  lex_.Mark();
  if (Need({ftAt})) {
    if (Need({ftBraceClose})) {
      lex_.DropMark();
      sel.kind = Selector::kFirstParam;
      return true;
    }
    if (Need({ftIdent}, t)) {
      sel.name = t.Text;
      if (Need({ftBraceClose})) {
        lex_.DropMark();
        sel.kind = Selector::kParam;
        return true;
      }
      if (Need({ftEqual})) {
        lex_.DropMark();
        lex_.Mark();
        if (Need({ftAt}) && Need({ftIdent}, t) && Need({ftBraceClose})) {
          lex_.DropMark();
          sel.kind = Selector::kParamOther;
          sel.name2 = t.Text;
          return true;
        }
        lex_.Restore();
        if (!Need({ftLiteral}, t)) return false;
        sel.kind = Selector::kParamText;
        sel.name2 = t.Text;
        return Need({ftBraceClose});
      }
    }
  }
  lex_.Restore();
  if (!Need({ftLiteral})) return false;
  sel.kind = Selector::kText;
  return Need({ftBraceClose});
}

// "@" is the own position, and "(@+n)" or "(@-n)" is an offset from it: own 5 with "(@-2)" gives
// {3,3,5}. "a" and "a..b" are absolute, with Anchor -1.
bool TFormulaParser::RangeItem(TRangeList& out, int own) {
  TLexRec t;
  if (Need({ftAt})) {
    out.push_back({own, own, own});
    return true;
  }
  lex_.Mark();
  if (Need({ftOpen})) {
    TLexRec sign, n;
    if (Need({ftAt}) && Need({ftPlus, ftMinus}, sign) && Need({ftInteger}, n) && Need({ftClose})) {
      lex_.DropMark();
      const int64_t d = Offset(n.Text);
      const int at = ShiftPosition(own, sign.Kind == ftPlus ? d : -d);
      out.push_back({at, at, own});
      return true;
    }
  }
  lex_.Restore();
  if (!Need({ftInteger}, t)) return false;
  int from = ParseIntDef(t.Text, 0);
  int to = from;
  if (Need({ftDots})) {
    if (!Need({ftInteger}, t)) return false;
    to = ParseIntDef(t.Text, 0);
  }
  out.push_back({from, to, -1});
  return true;
}

bool TFormulaParser::Ranges(TRangeList& out, int own) {
  // "*" alone means positions 1 to kToLast. Otherwise a comma list is read: with own 7, "1..3,@"
  // gives {1,3,-1} and {7,7,7}.
  if (Need({ftMul})) {
    out.push_back({1, kToLast, -1});
    return true;
  }
  do {
    if (!RangeItem(out, own)) return false;
  } while (Need({ftComma}));
  return true;
}

// After the caller's "col^", an item is either "^N" alone or a pattern with an optional "^N".
bool TFormulaParser::TemplateItem(int col, TTemplateGroup& group) {
  TLexRec t;
  TTemplateItem item;
  item.Col = col;
  if (Need({ftCaret})) {
    if (!Need({ftInteger}, t)) return false;
    item.N = ParseIntDef(t.Text, 0);
  } else {
    if (!Need({ftPattern}, t)) return false;
    item.Pattern = t.Text;
    if (Need({ftCaret})) {
      if (!Need({ftInteger}, t)) return false;
      item.N = ParseIntDef(t.Text, 0);
    }
  }
  group.push_back(std::move(item));
  return true;
}

// Reads bracket groups until no "[" follows, and fails if none was read. Inside a group ";"
// separates alternatives, and each may restate "col^" or else reuse the previous column. So "2^"
// p, then ";" q, then ";3^" r gives items on columns 2, 2 and 3.
bool TFormulaParser::Templates(TTemplates& out) {
  TLexRec t;
  while (true) {
    lex_.Mark();
    if (!Need({ftBracketOpen})) {
      lex_.Restore();
      return !out.empty();
    }
    lex_.DropMark();
    TTemplateGroup group;
    if (!Need({ftInteger}, t) || !Need({ftCaret})) return false;
    int col = ParseIntDef(t.Text, 0);
    if (!TemplateItem(col, group)) return false;
    while (Need({ftSemicolon})) {
      lex_.Mark();
      if (Need({ftInteger}, t) && Need({ftCaret})) {
        lex_.DropMark();
        col = ParseIntDef(t.Text, 0);
      } else {
        lex_.Restore();
      }
      if (!TemplateItem(col, group)) return false;
    }
    if (!Need({ftBracketClose})) return false;
    out.push_back(std::move(group));
  }
}

TBlockPtr TFormulaParser::Address() {
  // Each shape is tried from the same start. If its prefix or its LINES:COLS part fails, the lexer
  // is restored and the next shape is tried.
  for (const auto& form : AddressForms()) {
    lex_.Mark();
    TLexRec t;
    std::string formName, cloneset, table;
    bool hasForm = false, hasCloneset = false, hasTable = false;
    Selector sel;
    bool ok = true;
    for (Step step : form) {
      switch (step) {
        case kForm:
          ok = Need({ftName}, t);
          // The assignments run even when Need fails, but then ok is false and the attempt is
          // discarded.
          formName = t.Text, hasForm = true;
          break;
        case kCloneset:
          ok = Need({ftName}, t);
          cloneset = t.Text, hasCloneset = true;
          break;
        case kTable:
          ok = Need({ftName}, t);
          table = t.Text, hasTable = true;
          break;
        case kStarTable:
          ok = Need({ftColon});
          table.assign(1, '*'), hasTable = true;
          break;
        case kSel:
          ok = ParseSelector(sel);
          break;
        case kColon:
          ok = Need({ftColon});
          break;
      }
      if (!ok) break;
    }
    TFormulaCoord c;
    if (ok) {
      TLexRec peek;  // a bracket starts templates instead of line ranges
      lex_.Mark();
      // Accept is used rather than Need, so this peek adds nothing to the error report.
      bool templates = lex_.Accept({ftBracketOpen}, peek);
      lex_.Restore();
      ok = (templates ? Templates(c.Templates) : Ranges(c.Lines, own_.Line)) && Need({ftColon}) &&
           Ranges(c.Cols, own_.Col);
    }
    if (!ok) {
      lex_.Restore();
      continue;
    }
    lex_.DropMark();
    // A missing form or table comes from the own cell.
    c.Form = hasForm ? formName : own_.Form;
    c.Table = hasTable ? table : own_.Table;
    if (sel.kind != Selector::kNone) {
      ApplySelector(sel, c);
    } else if (hasCloneset) {  // F:CS:T
      c.Cloneset = cloneset;
      // If the own cell has no clone set, all clones of the named set are read. Otherwise the
      // clone is chosen by the own first parameter, as with "{@}".
      if (own_.Cloneset.empty()) {
        c.CloneNo = kAllClones;
      } else {
        Selector first;
        first.kind = Selector::kFirstParam;
        first.cloneset = cloneset;
        ApplySelector(first, c);
      }
    } else if (hasForm && !SameText(formName, own_.Form)) {  // another form's F:T
      c.Cloneset.clear();
      c.CloneNo = 1;
    } else {
      // For the same form, or none named, the own clone set is used. Without a clone set the own
      // clone number is fixed; with one the clone follows the instance.
      c.Cloneset = own_.Cloneset;
      if (own_.Cloneset.empty()) {
        c.CloneNo = own_.CloneNo;
      } else {
        FollowOwnClone(c);
      }
    }
    return std::make_unique<TAddressFormulaBlock>(&engine_, std::move(c));
  }
  // No shape matched; Factor restores the lexer and tries a call next.
  return nullptr;
}

}  // namespace vexa
