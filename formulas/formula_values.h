#pragma once
// Values of formulas. Every value is a string; arithmetic reads numbers from
// strings on the fly ("." as the separator; blank or unreadable text counts
// as 0) and writes its result back as text. An empty string stands for zero
// and for false.

#include <string>
#include <string_view>

namespace vexa {

// The number a formula reads from a value: 0 for blank or unreadable text.
double FormulaNumber(std::string_view value);

// Digits after the decimal point of a value as written ("1.50" -> 2,
// "2" -> 0, "1.5E-3" -> 4); 0 for text that is not a number.
int DecimalPlaces(std::string_view value);

// Decimal addition keeping decimals: the result has as many digits after the
// point as the operand with more of them (1.50 + 2 = 3.50). Zero gives "".
std::string DecimalAdd(std::string_view a, std::string_view b);

// Applies a binary operator of the formula language, given by its token
// kind (see formula_tokens.h). A result "0" becomes "".
std::string ApplyOperator(int kind, std::string_view a, std::string_view b);

// Pads a number to `decimals` digits after the point ("3.5", 2 -> "3.50").
// Never shortens; blank values and values that are not plain decimal numbers
// (text, "#N/A func", exponent forms) stay as they are.
std::string PadDecimals(std::string value, int decimals);

// The template pattern matcher of line templates ("01*", "12.", "1(2|3).").
// Characters are counted as code points of the value.
bool TemplateMatch(std::string_view pattern, std::string_view value);

}  // namespace vexa
