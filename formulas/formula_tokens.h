#pragma once
// Token kinds of the formula language and the table that loads them into a
// lexer.

namespace vexa {

class TIngLex;

enum FormulaToken : int {
  ftInteger = 1,
  ftString = 2,
  ftIdent = 3,
  ftDecimal = 5,
  ftPlus = 6,
  ftMinus = 7,
  ftMul = 8,
  ftDiv = 9,
  ftOpen = 10,
  ftClose = 11,
  ftBraceOpen = 12,
  ftBraceClose = 13,
  ftColon = 14,
  ftDots = 15,
  ftName = 16,
  ftConcat = 17,
  ftComma = 18,
  ftAt = 19,
  ftSemicolon = 20,
  ftBracketOpen = 21,
  ftBracketClose = 22,
  ftBar = 23,
  ftCaret = 25,
  ftPattern = 26,
  ftGreater = 27,
  ftLess = 28,
  ftGreaterEqual = 29,
  ftLessEqual = 30,
  ftEqual = 31,
  ftNotEqual = 32,
  ftLiteral = 33,
  ftDot = 34,
  ftHash = 35,
  ftDoubleEqual = 36,
  ftTripleEqual = 37,
};

// Registers the formula token table (every pattern case-sensitive).
void RegisterFormulaTokens(TIngLex& lex);

}  // namespace vexa
