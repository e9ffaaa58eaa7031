#pragma once
// The grammar of formulas, turning a formula text into a tree of blocks for
// one target cell (whose coordinate resolves omitted address parts and "@").

#include <string>
#include <vector>

#include "formulas/formula_blocks.h"
#include "lexer/ing_lex.h"

namespace vexa {

class TFormulaParser {
 public:
  // `lex` must hold the formula token table.
  TFormulaParser(TIngFormulas& engine, TIngLex& lex, const TStorageCoord& own);

  // Parses "=" expression end-of-text. Throws EIngLexException, positioned
  // where the text stopped making sense, listing what was expected there.
  TBlockPtr ParseFormula(const std::string& text);

 private:
  struct Selector;
  TBlockPtr Expression();
  TBlockPtr Concat();
  TBlockPtr Sum();
  TBlockPtr Term();
  // operand { op operand } as one chain block (the operand alone when no
  // operator follows).
  TBlockPtr Chain(std::initializer_list<int> ops, TBlockPtr (TFormulaParser::*operand)());
  TBlockPtr Factor();
  TBlockPtr Call();
  bool Arguments(std::vector<TBlockPtr>& args);
  TBlockPtr Address();
  bool ParseSelector(Selector& sel);
  bool Ranges(TRangeList& out, int own);
  bool RangeItem(TRangeList& out, int own);
  bool Templates(TTemplates& out);
  bool TemplateItem(int col, TTemplateGroup& group);
  void ApplySelector(const Selector& sel, TFormulaCoord& c) const;
  void FollowOwnClone(TFormulaCoord& c) const;
  std::string OwnParam(const std::string& name) const;

  // Accept that remembers the furthest failure for the error message.
  bool Need(std::initializer_list<int> kinds, TLexRec& t);
  bool Need(std::initializer_list<int> kinds);

  TIngFormulas& engine_;
  TIngLex& lex_;
  const TStorageCoord& own_;
  TIngLex::TLexPos furthest_;
  std::vector<int> furthestKinds_;
  int depth_ = 0;
};

}  // namespace vexa
