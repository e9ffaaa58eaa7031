/*
 * Turns the text of a tests file into a tree of blocks for the relation engine. RegisterTokens
 * gives one shared lexer every token pattern once. ParseTests takes a mutex, loads the text into
 * that lexer and runs TParser. TParser is a recursive-descent parser that names the token kinds it
 * accepts at each point and backtracks with Mark and Restore where a reference or a NOT is
 * ambiguous. Directives build statement blocks, and conditions build TLogicalBlk trees in which OR
 * binds loosest and factors bind tightest. LoadTestsFile reads the file and returns a cached tree
 * when the cache accepts the source bytes; otherwise it parses the text and refreshes the cache.
 */
#include "relations/RepTestsParser.h"

#include <mutex>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "data/data_streams.h"
#include "relations/rel_cache.h"
#include "relations/rel_functions.h"

namespace vexa {
namespace {

// Token kinds of the tests language.
enum : int {
  // These are plain integers shared by RegisterTokens and the parser. The lexer reports them in
  // TLexRec::Kind, and every Accept or Expect names which of them it takes.
  kInt = 1, kDecimal = 2, kString = 3, kIdent = 5, kPlus = 6, kMinus = 7, kStar = 8, kAt = 9, kSlash = 10,
  kAmp = 11, kLParen = 12, kRParen = 13, kLBrace = 14, kRBrace = 15, kColon = 16, kComma = 17, kSemi = 18,
  kDots = 19, kLBracket = 20, kRBracket = 21, kBar = 22, kCaret = 23, kName = 24, kLikePattern = 25,
  kLe = 26, kGe = 27, kNe = 28, kEq = 30, kLt = 31, kGt = 32, kToBrace = 33, kDot = 34, kComment = 35,
  kError = 36, kDetails = 37, kStructure = 38, kCode = 39, kEndErr = 40, kEnd = 41, kIf = 42, kWhen = 43,
  kElse = 44, kForm = 45, kPart = 46, kForLines = 47, kForCols = 48, kForParts = 49, kForEachLine = 50,
  kForEachClone = 51, kSet = 52, kSumLines = 53, kNewGroup = 54, kGroup = 55, kGroupPart = 56,
  kForGroupLines = 57, kTest = 58, kFileName = 59, kRelForm = 60, kRelPart = 61, kRel = 62, kRestOfLine = 63,
  kApprox = 64, kRoundEq = 65, kBracketPattern = 66, kNot = 67, kAnd = 68, kOr = 69, kIn = 70, kLike = 71,
  kLineWord = 72, kColWord = 73, kPrevLine = 74, kPrevCol = 75, kNextLine = 76, kNextCol = 77, kEol = 78,
  kForParams = 79, kAlert = 80, kRanks = 81, kRankMap = 82, kNextLine2 = 83, kPrevLine2 = 84, kFind = 85,
  kExtraTest = 86, kErrForms = 87, kErrNo = 88, kRelCloneset = 89, kSetFindAlias = 90
};

// Each pattern skips leading whitespace and captures the token's text in its group; keywords and
// directives carry the "i" modifier. Patterns overlap (a word matches both kIdent and kName), so
// the parser always names the kinds it will accept.
void RegisterTokens(TIngLex& lex) {
  struct Tok {
    const char* pattern;
    int kind;
    const char* mods;
  };
  static const Tok table[] = {
      {R"(\s*(\d+))", kInt, ""}, {R"(\s*(\d+\.\d+))", kDecimal, ""},
      {R"(\s*\"([^\"]*)\")", kString, ""}, {R"(\s*\'([^\']*)\')", kString, ""},
      {R"(\s*([A-Za-z][A-Za-z0-9_]*))", kIdent, ""},
      {R"(\s*(\+))", kPlus, ""}, {R"(\s*(\-))", kMinus, ""}, {R"(\s*(\*))", kStar, ""},
      {R"(\s*(\/))", kSlash, ""}, {R"(\s*(\@))", kAt, ""}, {R"(\s*(\&))", kAmp, ""},
      {R"(\s*(\())", kLParen, ""}, {R"(\s*(\)))", kRParen, ""}, {R"(\s*(\{))", kLBrace, ""},
      {R"(\s*(\}))", kRBrace, ""}, {R"(\s*(\:))", kColon, ""}, {R"(\s*(\,))", kComma, ""},
      {R"(\s*(\;))", kSemi, ""}, {R"(\s*(\.\.))", kDots, ""}, {R"(\s*(\[))", kLBracket, ""},
      {R"(\s*(\]))", kRBracket, ""}, {R"(\s*(\|))", kBar, ""}, {R"(\s*(\^))", kCaret, ""},
      {R"(\s*([A-Za-z0-9][\.A-Za-z0-9\_]*))", kName, ""}, {R"(\s*([\*0-9\(\)\|\,\;]+))", kLikePattern, ""},
      {R"(\s*(\<\=))", kLe, ""}, {R"(\s*(\>\=))", kGe, ""}, {R"(\s*(\<\>))", kNe, ""},
      {R"(\s*(\!\=))", kNe, ""}, {R"(\s*(\=))", kEq, ""}, {R"(\s*(\<))", kLt, ""}, {R"(\s*(\>))", kGt, ""},
      {R"(\s*(\=\=))", kApprox, ""}, {R"(\s*(\=\=\=))", kRoundEq, ""},
      {R"(\s*(NOT))", kNot, "i"}, {R"(\s*(AND))", kAnd, "i"}, {R"(\s*(OR))", kOr, "i"},
      {R"(\s*(IN))", kIn, "i"}, {R"(\s*(LIKE))", kLike, "i"}, {R"(\s*(LINE))", kLineWord, "i"},
      {R"(\s*(COL))", kColWord, "i"}, {R"(\s*(PREVLINE))", kPrevLine, "i"},
      {R"(\s*(NEXTLINE))", kNextLine, "i"}, {R"(\s*(PREVLINE2))", kPrevLine2, "i"},
      {R"(\s*(NEXTLINE2))", kNextLine2, "i"}, {R"(\s*(PREVCOL))", kPrevCol, "i"},
      {R"(\s*(NEXTCOL))", kNextCol, "i"}, {R"(\s*([^\}]+))", kToBrace, ""}, {R"(\s*(\.))", kDot, ""},
      {R"(\s*(\#\#))", kComment, ""}, {R"((.+)$)", kRestOfLine, ""},
      {R"(\s*\[([\*0-9\(\)\|\,\;]+)\])", kBracketPattern, ""}, {R"(\s*$)", kEol, ""},
      {R"(\s*([1234567890\;]+))", kRankMap, ""}, {R"(\s*([A-Za-z0-9][A-Za-z0-9_\.]*))", kErrNo, ""},
      {R"(\s*(#ERROR))", kError, "i"}, {R"(\s*(#DETAILS))", kDetails, "i"},
      {R"(\s*(#STRUCTURE))", kStructure, "i"}, {R"(\s*(#CODE))", kCode, "i"},
      {R"(\s*(#EXTRATEST))", kExtraTest, "i"}, {R"(\s*(#ENDERR))", kEndErr, "i"},
      {R"(\s*(#END))", kEnd, "i"}, {R"(\s*(#IF))", kIf, "i"}, {R"(\s*(#WHEN))", kWhen, "i"},
      {R"(\s*(#ELSE))", kElse, "i"}, {R"(\s*(#FORM))", kForm, "i"}, {R"(\s*(#PART))", kPart, "i"},
      {R"(\s*(#FORLINES))", kForLines, "i"}, {R"(\s*(#FORCOLS))", kForCols, "i"},
      {R"(\s*(#FORPARTS))", kForParts, "i"}, {R"(\s*(#FOREACHLINE))", kForEachLine, "i"},
      {R"(\s*(#FOREACHCLONE))", kForEachClone, "i"}, {R"(\s*(#FORPARAMS))", kForParams, "i"},
      {R"(\s*(#SET))", kSet, "i"}, {R"(\s*(#SUMLINES))", kSumLines, "i"},
      {R"(\s*(#NEWGROUP))", kNewGroup, "i"}, {R"(\s*(#GROUP))", kGroup, "i"},
      {R"(\s*(#GROUPPART))", kGroupPart, "i"}, {R"(\s*(#FORGROUPLINES))", kForGroupLines, "i"},
      {R"(\s*(#TEST))", kTest, "i"}, {R"(\s*(#FILENAME))", kFileName, "i"},
      {R"(\s*(#RELFORM))", kRelForm, "i"}, {R"(\s*(#RELPART))", kRelPart, "i"},
      {R"(\s*(#[Rr][Ee][Ll]))", kRel, "i"}, {R"(\s*(#RELCLONESET))", kRelCloneset, "i"},
      {R"(\s*(#ALERT))", kAlert, "i"}, {R"(\s*(#RANKS))", kRanks, "i"}, {R"(\s*(#FIND))", kFind, "i"},
      {R"(\s*(#ERRFORMS))", kErrForms, "i"}, {R"(\s*(#SETFINDALIAS))", kSetFindAlias, "i"},
  };
  for (const auto& t : table) lex.AddToken(t.pattern, t.kind, t.mods);
}

// The kinds that start a statement.
constexpr int kStatementKinds[] = {
    kComment, kError, kDetails, kStructure, kCode, kExtraTest, kIf, kWhen, kForm, kPart, kFileName, kSet,
    kForLines, kForCols, kForParts, kForParams, kForEachLine, kForEachClone, kSumLines, kNewGroup, kGroup,
    kGroupPart, kForGroupLines, kTest, kAlert, kRanks, kFind, kErrForms, kSetFindAlias, kRelForm, kRelPart,
    kRel, kRelCloneset};

// Depth counts nested List, Cond and Factor calls. The 201st level raises EIngLexException, so
// deep nesting stops with a syntax error instead of recursing further.
constexpr int kMaxNesting = 200;

class TParser {
 public:
  // The lexer is the shared one, and ParseTests holds LexMutex for the parser's whole life.
  explicit TParser(TIngLex& lex) : lex_(lex) {}

  // Requiring the end of the text after the top list makes a stray closer, such as #END at top
  // level, a syntax error.
  std::unique_ptr<TLstBlk> File() {
    auto root = std::make_unique<TLstBlk>();
    List(*root);
    lex_.Require({kLexEnd});
    return root;
  }

 private:
  struct Depth {
    // The count goes up on entry and down in the destructor, so it stays right when an exception
    // unwinds.
    Depth(TParser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting) {
        throw EIngLexException(p_.lex_.Line(), p_.lex_.Col(), "Слишком глубокая вложенность");
      }
    }
    ~Depth() { --p_.depth_; }
    TParser& p_;
  };

  std::string Expect(std::initializer_list<int> kinds) {
    TLexRec t;
    lex_.Expect(kinds, t);
    return t.Text;
  }
  bool Accept(std::initializer_list<int> kinds, std::string* text = nullptr) {
    TLexRec t;
    if (!lex_.Accept(kinds, t)) return false;
    if (text) *text = t.Text;
    return true;
  }
  // The position is taken before the token is read, so an overflow error points at the number.
  // ParseInt returning nothing means the number does not fit an int.
  int Integer() {
    int line = lex_.Line(), col = lex_.Col();
    std::string s = Expect({kInt});
    auto v = ParseInt(s);
    if (!v) throw EIngLexException(line, col, "Слишком большое число " + s);
    return *v;
  }
  // ", N": the next integer argument of a directive.
  int CommaInteger() {
    lex_.Require({kComma});
    return Integer();
  }
  // K: a name, in some directives also a string.
  std::string Name(bool orString) { return orString ? Expect({kName, kString}) : Expect({kName}); }

  // Accept consumes each statement's opening token before Statement dispatches on its kind.
  void List(TLstBlk& list) {
    Depth d(*this);
    TLexRec t;
    while (lex_.Accept(std::span<const int>(kStatementKinds), t)) Statement(t.Kind, list);
  }

  // A body closed by #END.
  void ListToEnd(TLstBlk& list) {
    List(list);
    lex_.Require({kEnd});
  }

  // Used for #IF branches: the body knows its parent, and the caller requires the #ELSE or #END
  // that stopped it.
  std::unique_ptr<TLstBlk> Body(TBlk* parent) {
    auto body = std::make_unique<TLstBlk>();
    body->Parent = parent;
    List(*body);
    return body;
  }

  // One statement of a list; directives that build no block (comments,
  // markers of the old relation editor) only consume their text.
  void Statement(int kind, TLstBlk& list) {
    if (TBlkPtr blk = Directive(kind)) list.AddChild(std::move(blk));
  }

  // #RELFORM, #RELPART and #RELCLONESET read one name or string, and #REL reads one integer; none
  // of them builds a block.
  TBlkPtr Directive(int kind) {
    switch (kind) {
      case kComment: return Comment();
      case kError: case kDetails: case kStructure: case kCode: case kExtraTest: return ErrorBlock(kind);
      case kIf: return IfBlock();
      case kWhen: return WhenBlock();
      case kForm: case kPart: case kFileName: return NameSetting(kind);
      case kSet: return SetStatement();
      case kForLines: case kForCols: case kForParts: case kForParams: return ListLoop(kind);
      case kForEachLine: return ForEachLine();
      case kForEachClone: return ForEachClone();
      case kForGroupLines: return LoopBody(std::make_unique<TCircleBlk>(), TLoopType::GroupLines);
      case kSumLines: return SumLines();
      case kNewGroup: case kGroup: return GroupBlock(kind);
      case kGroupPart: return GroupPart();
      case kTest: return TestStatement();
      case kAlert: return Alert();
      case kRanks: return Ranks();
      case kFind: return FindBlock();
      case kErrForms: return ErrForms();
      case kSetFindAlias: return SetFindAlias();
      case kRelForm: case kRelPart: case kRelCloneset: Name(true); return nullptr;
      case kRel: Integer(); return nullptr;
      default: return nullptr;
    }
  }

  TBlkPtr Comment() {
    // "##" at the end of its line leaves nothing to skip on that line.
    if (lex_.Col() != 1) Expect({kRestOfLine});
    return nullptr;
  }

  // Kinds 1 to 5 follow #ERROR, #DETAILS, #STRUCTURE, #CODE and #EXTRATEST. The layout is: the
  // number, an optional ", limit", message lines up to #END, then statements up to #ENDERR.
  TBlkPtr ErrorBlock(int kind) {
    auto blk = std::make_unique<TLimitedErrBlk>();
    blk->Kind = kind == kError ? 1 : kind == kDetails ? 2 : kind == kStructure ? 3 : kind == kCode ? 4 : 5;
    blk->No = Expect({kErrNo});
    if (Accept({kComma})) blk->Limit = Integer();
    // Message lines are taken whole up to #END and joined without separators.
    std::string line;
    while (!Accept({kEnd})) {
      line = Expect({kRestOfLine});
      blk->Text += line;
    }
    List(*blk);
    lex_.Require({kEndErr});
    return blk;
  }

  TBlkPtr IfBlock() {
    auto blk = std::make_unique<TIfBlk>();
    blk->Cond = Cond();
    blk->Then = Body(blk.get());
    TLexRec t;
    // #ELSE opens a second body, which then needs its own #END. An #END here closes an #IF that
    // has no else branch.
    lex_.Expect({kElse, kEnd}, t);
    if (t.Kind == kElse) {
      blk->Else = Body(blk.get());
      lex_.Require({kEnd});
    }
    return blk;
  }

  TBlkPtr WhenBlock() {
    auto blk = std::make_unique<TWhenBlk>();
    // #WHEN takes an identifier and a body up to #END.
    blk->Name = Expect({kIdent});
    ListToEnd(*blk);
    return blk;
  }

  // #FORM, #PART, #FILENAME: a name (or string) into their variable.
  TBlkPtr NameSetting(int kind) {
    auto blk = std::make_unique<TSetBlk>();
    blk->Name = kind == kForm ? "form" : kind == kPart ? "part" : "filename";
    blk->Literal = Name(true);
    // Only #FORM takes a caption after ";", and HasCaption marks that one was given.
    if (kind == kForm && Accept({kSemi})) {
      blk->Caption = Name(true);
      blk->HasCaption = true;
    }
    return blk;
  }

  TBlkPtr SetStatement() {
    auto blk = std::make_unique<TSetBlk>();
    // In #SET NAME = EXPR the value is a full condition, so it may be a comparison as well as a
    // number or text.
    blk->Name = Expect({kIdent});
    lex_.Require({kEq});
    blk->Value = Cond();
    return blk;
  }

  TBlkPtr ListLoop(int kind) {
    auto blk = std::make_unique<TCircleBlk>();
    // #FORLINES, #FORCOLS, #FORPARTS and #FORPARAMS take an item list before the body; the
    // directive picks the loop type.
    Items(blk->List);
    return LoopBody(std::move(blk), kind == kForLines  ? TLoopType::Lines
                                    : kind == kForCols  ? TLoopType::Cols
                                    : kind == kForParts ? TLoopType::Parts
                                                        : TLoopType::Params);
  }

  TBlkPtr ForEachLine() {
    auto blk = std::make_unique<TCircleBlk>();
    blk->Name = Name(false);
    // A second name after ";" sets Name2 and HasName2.
    if (Accept({kSemi})) {
      blk->Name2 = Name(false);
      blk->HasName2 = true;
    }
    return LoopBody(std::move(blk), TLoopType::EachLine);
  }

  TBlkPtr ForEachClone() {
    auto blk = std::make_unique<TCircleBlk>();
    blk->Name = Name(false);
    return LoopBody(std::move(blk), TLoopType::EachClone);
  }

  // Every loop directive ends here: the type is set and the body is read up to #END.
  TBlkPtr LoopBody(std::unique_ptr<TCircleBlk> blk, TLoopType type) {
    blk->Type = type;
    ListToEnd(*blk);
    return blk;
  }

  TBlkPtr SumLines() {
    auto blk = std::make_unique<TSumLinesBlk>();
    // The layout is #SUMLINES VAR, TABLE, COL [, COND].
    blk->Var = Expect({kIdent});
    lex_.Require({kComma});
    blk->Table = Name(false);
    blk->Col = CommaInteger();
    if (Accept({kComma})) blk->Cond = Cond();
    return blk;
  }

  TBlkPtr GroupBlock(int kind) {
    auto blk = std::make_unique<TGroupBlk>();
    // #NEWGROUP and #GROUP parse the same way and differ only in New.
    blk->New = kind == kNewGroup;
    blk->Col = Integer();
    ListToEnd(*blk);
    return blk;
  }

  TBlkPtr GroupPart() {
    auto blk = std::make_unique<TGroupPartBlk>();
    // The layout is #GROUPPART TABLE, KEY COL, VALUE COL [, COND].
    blk->Table = Name(false);
    blk->KeyCol = CommaInteger();
    blk->ValueCol = CommaInteger();
    if (Accept({kComma})) blk->Cond = Cond();
    return blk;
  }

  // #TEST COND [; VALUE] [; COND2], or #TEST COND ;; COND2.
  TBlkPtr TestStatement() {
    auto blk = std::make_unique<TTestBlk>();
    blk->Cond = Cond();
    if (Accept({kSemi})) {
      if (Accept({kSemi})) {
        blk->Cond2 = Cond();
      } else {
        // The value is a single factor, so a sum such as a + b must be written in parentheses.
        blk->Value = Factor();
        if (Accept({kSemi})) blk->Cond2 = Cond();
      }
    }
    return blk;
  }

  TBlkPtr Alert() {
    auto blk = std::make_unique<TAlertBlk>();
    // #ALERT takes one or more conditions separated by commas.
    do blk->Conds.push_back(Cond());
    while (Accept({kComma}));
    return blk;
  }

  TBlkPtr Ranks() {
    auto blk = std::make_unique<TRanksBlk>();
    blk->Form = Name(false);
    lex_.Require({kComma});
    // The clone set and the table may be "*". The map is a run of digits and ";" or a string.
    blk->Cloneset = Expect({kName, kStar});
    lex_.Require({kComma});
    blk->Table = Expect({kName, kStar});
    blk->Col = CommaInteger();
    lex_.Require({kComma});
    blk->Map = Expect({kRankMap, kString});
    return blk;
  }

  TBlkPtr FindBlock() {
    auto blk = std::make_unique<TFindBlk>();
    // The layout is #FIND TABLE, COL, COND, then a body up to #END.
    blk->Table = Name(false);
    blk->Col = CommaInteger();
    lex_.Require({kComma});
    blk->Cond = Cond();
    ListToEnd(*blk);
    return blk;
  }

  TBlkPtr ErrForms() {
    auto blk = std::make_unique<TErrFormsBlk>();
    Items(blk->List);
    return blk;
  }

  TBlkPtr SetFindAlias() {
    // The alias may be a name or a string.
    std::string alias = Name(true);
    if (!Accept({kSemi})) return nullptr;  // an alias without an address is read and ignored
    auto blk = std::make_unique<TSetFindAliasBlk>();
    blk->Alias = alias;
    blk->Url = Name(true);
    return blk;
  }

  // LIST: items separated by ","; an item is N..M or a single K.
  void Items(TItemList& items) {
    do {
      TLexRec t;
      lex_.Expect({kName, kString}, t);
      TListItem item;
      item.text = t.Text;
      std::string to;
      // A name token may hold dots, so "3..7" can arrive as one token and is split at "..". "3 ..
      // 7" arrives as a name, a kDots token and a name. Either way from is 3, to is 7 and text is
      // "3". Ends that are not integers become 1, and a string item is never a range.
      size_t dots = t.Kind == kName ? t.Text.find("..") : std::string::npos;
      if (dots != std::string::npos) {
        item.range = true;
        to = t.Text.substr(dots + 2);
        item.text = t.Text.substr(0, dots);
      } else if (t.Kind == kName && Accept({kDots})) {
        item.range = true;
        to = Expect({kName});
      }
      if (item.range) {
        item.from = ParseInt(item.text).value_or(1);
        item.to = ParseInt(to).value_or(1);
      }
      items.Items.push_back(std::move(item));
    } while (Accept({kComma}));
  }

  // ---- conditions and values ----

  static TBlkPtr Binary(TLogicalOp op, TBlkPtr l, TBlkPtr r) {
    // Unary operators (Not, Neg) use this helper too, with a null right side.
    auto b = std::make_unique<TLogicalBlk>();
    b->Op = op;
    b->Left = std::move(l);
    b->Right = std::move(r);
    return b;
  }

  // OR binds loosest and is left-associative: a OR b OR c is (a OR b) OR c.
  TBlkPtr Cond() {
    Depth d(*this);
    TBlkPtr left = AndTerm();
    while (Accept({kOr})) left = Binary(TLogicalOp::Or, std::move(left), AndTerm());
    return left;
  }

  TBlkPtr AndTerm() {
    TBlkPtr left = Comparison();
    while (Accept({kAnd})) left = Binary(TLogicalOp::And, std::move(left), Comparison());
    return left;
  }

  // Reads any number of leading NOTs, one Concat and at most one comparison, IN [list] or LIKE
  // [pattern]. A second operator is left unread.
  TBlkPtr Comparison() {
    int nots = 0;
    while (true) {
      // "NOTE" is an identifier, not NOT followed by E.
      lex_.Mark();
      TLexRec t;
      // Offering kIdent alongside kNot lets a longer identifier beat NOT. When it wins, Restore
      // puts the identifier back for Concat to read.
      if (lex_.Accept({kNot, kIdent}, t) && t.Kind == kNot) {
        lex_.DropMark();
        ++nots;
      } else {
        lex_.Restore();
        break;
      }
    }
    TBlkPtr left = Concat();
    TLexRec t;
    if (lex_.Accept({kEq, kNe, kLt, kGt, kLe, kGe, kApprox, kRoundEq}, t)) {
      TLogicalOp op = t.Kind == kEq ? TLogicalOp::Eq
                      : t.Kind == kNe ? TLogicalOp::Ne
                      : t.Kind == kLt ? TLogicalOp::Lt
                      : t.Kind == kGt ? TLogicalOp::Gt
                      : t.Kind == kLe ? TLogicalOp::Le
                      : t.Kind == kGe ? TLogicalOp::Ge
                      : t.Kind == kApprox ? TLogicalOp::Approx : TLogicalOp::RoundEq;
      left = Binary(op, std::move(left), Concat());
    } else if (Accept({kIn})) {
      auto b = std::make_unique<TLogicalBlk>();
      b->Op = TLogicalOp::In;
      b->Left = std::move(left);
      lex_.Require({kLBracket});
      Items(b->List);
      lex_.Require({kRBracket});
      left = std::move(b);
    } else if (Accept({kLike})) {
      auto b = std::make_unique<TLogicalBlk>();
      b->Op = TLogicalOp::Like;
      b->Left = std::move(left);
      // The pattern is one kBracketPattern token, brackets included in the match, built only from
      // digits and * ( ) | , ;.
      b->Pattern = Expect({kBracketPattern});
      left = std::move(b);
    }
    // Only an odd count negates: NOT NOT a is a.
    if (nots % 2 == 1) left = Binary(TLogicalOp::Not, std::move(left), nullptr);
    return left;
  }

  // & joins sums and binds tighter than the comparisons, so a & b = c compares the joined value.
  TBlkPtr Concat() {
    TBlkPtr left = Sum();
    while (Accept({kAmp})) left = Binary(TLogicalOp::Concat, std::move(left), Sum());
    return left;
  }

  TBlkPtr Sum() {
    int minus = 0;
    while (Accept({kMinus})) ++minus;
    TBlkPtr left = Term();
    // The leading signs belong to the first term: -a + b is (-a) + b.
    if (minus % 2 == 1) left = Binary(TLogicalOp::Neg, std::move(left), nullptr);
    TLexRec t;
    while (lex_.Accept({kPlus, kMinus}, t))
      left = Binary(t.Kind == kPlus ? TLogicalOp::Add : TLogicalOp::Sub, std::move(left), Term());
    return left;
  }

  // * and / bind tighter than + and - and group left to right: a / b * c is (a / b) * c.
  TBlkPtr Term() {
    TBlkPtr left = Factor();
    TLexRec t;
    while (lex_.Accept({kStar, kSlash}, t))
      left = Binary(t.Kind == kStar ? TLogicalOp::Mul : TLogicalOp::Div, std::move(left), Factor());
    return left;
  }

  TBlkPtr Factor() {
    Depth d(*this);
    // References are tried first. Only when none of the six alternatives matches is the token read
    // as a parenthesis, a parameter, a variable, a call or a constant.
    if (TBlkPtr ref = Reference()) return ref;
    int line = lex_.Line(), col = lex_.Col();
    TLexRec t;
    lex_.Expect({kLParen, kLBracket, kIdent, kInt, kDecimal, kString}, t);
    switch (t.Kind) {
      case kLParen: {
        TBlkPtr c = Cond();
        lex_.Require({kRParen});
        return c;
      }
      case kLBracket: {
        auto p = std::make_unique<TParamBlk>();
        p->Name = Expect({kIdent, kName});
        lex_.Require({kRBracket});
        return p;
      }
      case kIdent: {
        // An identifier without "(" is a variable. With "(", the name must be a builtin function,
        // and otherwise the error points at the name.
        if (!Accept({kLParen})) {
          auto v = std::make_unique<TVarBlk>();
          v->Name = t.Text;
          return v;
        }
        if (!IsBuiltinFunction(t.Text)) throw EIngLexException(line, col, "Неизвестная функция " + t.Text);
        auto f = std::make_unique<TFunctionBlk>();
        f->Name = t.Text;
        if (Accept({kRParen})) return f;
        // Arguments are full conditions, the comma between them is optional, and the list ends at
        // the first ")".
        while (true) {
          f->Args.push_back(Cond());
          if (Accept({kRParen})) return f;
          Accept({kComma});
        }
      }
      default: {
        // Integers, decimals and strings all become constants holding the token text.
        auto c = std::make_unique<TConstBlk>();
        c->Value = t.Text;
        return c;
      }
    }
  }

  // ---- references ----

  bool Position(TRelPos& pos, int& number, bool line) {
    // Lines take a number, LINE, PREVLINE, NEXTLINE, PREVLINE2 or NEXTLINE2; columns take a
    // number, COL, PREVCOL or NEXTCOL. A number too large for int fails the match, so the
    // alternative backtracks.
    TLexRec t;
    bool ok = line ? lex_.Accept({kInt, kLineWord, kPrevLine, kNextLine, kPrevLine2, kNextLine2}, t)
                   : lex_.Accept({kInt, kColWord, kPrevCol, kNextCol}, t);
    if (!ok) return false;
    switch (t.Kind) {
      case kInt: {
        auto v = ParseInt(t.Text);
        if (!v) return false;
        pos = TRelPos::Abs, number = *v;
        return true;
      }
      case kLineWord: case kColWord: pos = TRelPos::Cur; return true;
      case kPrevLine: case kPrevCol: pos = TRelPos::Prev; return true;
      case kNextLine: case kNextCol: pos = TRelPos::Next; return true;
      case kPrevLine2: pos = TRelPos::Prev2; return true;
      // Only NEXTLINE2 reaches the default.
      default: pos = TRelPos::Next2; return true;
    }
  }

  // LINE ":" COL ["|" N]
  bool LineCol(TRefBlk& ref) {
    if (!Position(ref.LinePos, ref.LineNo, true) || !Accept({kColon}) || !Position(ref.ColPos, ref.ColNo, false))
      return false;
    if (Accept({kBar})) {
      std::string n;
      // The rank after "|" must be an integer token; one that does not fit an int gives rank 0.
      if (!Accept({kInt}, &n)) return false;
      ref.Rank = ParseInt(n).value_or(0);
    }
    return true;
  }

  // "{" [P] ":" V "}"
  bool Selector(TRefBlk& ref) {
    // Once "{" is read, HasSelector stays set even if the rest fails. Reference discards a failed
    // alternative's block anyway.
    if (!Accept({kLBrace})) return false;
    ref.HasSelector = true;
    Accept({kName, kIdent}, &ref.SelParam);
    if (!Accept({kColon})) return false;
    TLexRec t;
    if (!lex_.Accept({kString, kIdent, kName}, t)) return false;
    ref.SelValue = t.Text;
    // An identifier value is marked SelIsVar; a string or a name is kept as written.
    ref.SelIsVar = t.Kind == kIdent;
    return Accept({kRBrace});
  }

  bool RefAlternative(int alt, TRefBlk& ref) {
    std::string a, b;
    switch (alt) {
      case 1:  // F:C{P:V}:LINE:COL
        if (!Accept({kName}, &a) || !Accept({kColon}) || !Accept({kName}, &b) || !Selector(ref)) return false;
        ref.Form = a, ref.Cloneset = ref.Table = b, ref.HasCloneset = true;
        return Accept({kColon}) && LineCol(ref);
      case 2:  // F:T:LINE:COL
        if (!Accept({kName}, &a) || !Accept({kColon}) || !Accept({kName}, &b) || !Accept({kColon})) return false;
        ref.Form = a, ref.Table = b;
        return LineCol(ref);
      case 3:  // F::LINE:COL
        if (!Accept({kName}, &a) || !Accept({kColon}) || !Accept({kColon})) return false;
        ref.Form = a, ref.Table = "*";
        return LineCol(ref);
      case 4:  // C{P:V}:LINE:COL
        if (!Accept({kName}, &b) || !Selector(ref)) return false;
        ref.Cloneset = ref.Table = b, ref.HasCloneset = true;
        return Accept({kColon}) && LineCol(ref);
      case 5:  // T:LINE:COL
        if (!Accept({kName}, &b) || !Accept({kColon})) return false;
        ref.Table = b;
        return LineCol(ref);
      default:  // LINE:COL
        return LineCol(ref);
    }
  }

  TBlkPtr Reference() {
    for (int alt = 1; alt <= 6; ++alt) {
      // Each try gets a fresh block and a lexer mark, so a failed alternative leaves no tokens
      // consumed and no fields set.
      auto ref = std::make_unique<TRefBlk>();
      lex_.Mark();
      if (RefAlternative(alt, *ref)) {
        lex_.DropMark();
        return ref;
      }
      lex_.Restore();
    }
    return nullptr;
  }

  TIngLex& lex_;
  int depth_ = 0;
};

std::mutex& LexMutex() {
  // One mutex guards the one shared lexer, so parses run one at a time.
  static std::mutex m;
  return m;
}

TIngLex& SharedLexer() {
  // The lexer is built and given its tokens on first use, then kept for the life of the process.
  // C++ runs this first initialization once, even across threads.
  static TIngLex* lex = [] {
    auto* l = new TIngLex();
    RegisterTokens(*l);
    return l;
  }();
  return *lex;
}

// Tests files come through the address layer like data files.
bool ReadTestsBytes(const std::string& path, std::string& bytes) {
  // This is the default reader: it returns false when no stream can be opened, and otherwise the
  // whole content.
  auto stream = OpenDataReadStream(path);
  if (!stream) return false;
  bytes = stream->ReadAll();
  return true;
}

}  // namespace

std::unique_ptr<TLstBlk> ParseTests(std::string_view text) {
  // The lock spans the whole parse, because the parser reads from the shared lexer; an exception
  // releases it on the way out.
  std::lock_guard lock(LexMutex());
  TIngLex& lex = SharedLexer();
  lex.SetText(text);
  TParser parser(lex);
  return parser.File();
}


TTestsLoad LoadTestsFile(const std::string& path, TReadFileFunc readFile) {
  TTestsLoad result;
  std::string bytes;
  // A null readFile means ReadTestsBytes is used. An unreadable file returns an empty result with
  // no tree.
  if (!(readFile ? readFile : ReadTestsBytes)(path, bytes)) return result;
  std::string cachePath;
  try {
    cachePath = TestsCachePath(path);
    std::string image;
    if (ReadWholeFile(cachePath, image)) {
      // The cache image is checked together with the source bytes; a null tree from ReadTestsCache
      // falls through to parsing.
      if (auto tree = ReadTestsCache(image, bytes)) {
        result.tree = std::move(tree);
        result.fromCache = true;
        return result;
      }
    }
  } catch (const std::exception&) {
    // The cache is only a shortcut: any failure means parsing.
  }
  // Parses the decoded text. A syntax error propagates from here, before any cache is written.
  result.tree = ParseTests(DecodePlainText(bytes));
  // The cache is written only when its path was found; an exception from TestsCachePath leaves
  // cachePath empty.
  if (!cachePath.empty()) WriteFileSafely(cachePath, WriteTestsCache(*result.tree, bytes));
  return result;
}

}  // namespace vexa
