/*
 * Loads the formula language's token kinds into a lexer: a fixed table pairs each kind with a
 * regular expression, and every entry is handed to the lexer in table order. Each pattern starts
 * with \s* to skip leading blanks and captures the token text in its first group.
 */
#include "formulas/formula_tokens.h"

#include "lexer/ing_lex.h"

namespace vexa {

// TFormulaParser expects its lexer to have been filled by this call before it parses.
void RegisterFormulaTokens(TIngLex& lex) {
  static const struct {
    int kind;
    const char* pattern;
  } kTable[] = {
      {ftInteger, R"(\s*(\d+))"},
      {ftDecimal, R"(\s*(\d+\.\d+))"},
      {ftString, R"(\s*\"([^\"]+)\")"},
      {ftString, R"(\s*\'([^\']+)\')"},
      {ftIdent, R"(\s*([A-Za-z][A-Za-z0-9_]*))"},
      {ftPlus, R"(\s*(\+))"},
      {ftMinus, R"(\s*(\-))"},
      {ftMul, R"(\s*(\*))"},
      {ftDiv, R"(\s*(\/))"},
      {ftConcat, R"(\s*(\&))"},
      {ftAt, R"(\s*(\@))"},
      {ftOpen, R"(\s*(\())"},
      {ftClose, R"(\s*(\)))"},
      {ftBraceOpen, R"(\s*(\{))"},
      {ftBraceClose, R"(\s*(\}))"},
      {ftColon, R"(\s*(\:))"},
      {ftComma, R"(\s*(\,))"},
      {ftSemicolon, R"(\s*(\;))"},
      {ftDots, R"(\s*(\.\.))"},
      {ftBracketOpen, R"(\s*(\[))"},
      {ftBracketClose, R"(\s*(\]))"},
      {ftBar, R"(\s*(\|))"},
      {ftCaret, R"(\s*(\^))"},
      {ftName, R"(\s*([A-Za-z0-9][\.A-Za-z0-9\_]*))"},
      {ftPattern, R"(\s*([\*0-9A-Za-z\(\)\|\,\.]+))"},
      {ftLessEqual, R"(\s*(\<\=))"},
      {ftGreaterEqual, R"(\s*(\>\=))"},
      {ftNotEqual, R"(\s*(\<\>))"},
      {ftNotEqual, R"(\s*(\!\=))"},
      {ftEqual, R"(\s*(\=))"},
      {ftLess, R"(\s*(\<))"},
      {ftGreater, R"(\s*(\>))"},
      {ftLiteral, R"(\s*([^\}]+))"},
      {ftDot, R"(\s*(\.))"},
      {ftHash, R"(\s*(#))"},
      {ftDoubleEqual, R"(\s*(\=\=))"},
      {ftTripleEqual, R"(\s*(\=\=\=))"},
  };
  // Some kinds are added twice, so both quote styles give ftString and both "<>" and "!=" give
  // ftNotEqual.
  for (const auto& t : kTable) lex.AddToken(t.pattern, t.kind);
}

}  // namespace vexa
