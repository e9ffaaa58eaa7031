#pragma once
// Numbers as the program writes and reads them: "." as the decimal
// separator whatever the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa {

// A decimal number: optional blanks around, optional sign, digits with an
// optional "." fraction, optional exponent ("1e5", "2.5E-3"). Nothing else
// (no thousands separators, no ",", no hexadecimal, no "inf"/"nan").
std::optional<double> ParseDecimal(std::string_view text);

// An integer: optional blanks around, optional sign, decimal digits; fails
// on overflow of 32 bits.
std::optional<int32_t> ParseInt(std::string_view text);
int32_t ParseIntDef(std::string_view text, int32_t fallback);

// The general format: the shortest text of at most `precision` significant
// digits that reads back as the value rounded to them; plain notation when
// the decimal exponent lies between -4 and `precision` - 1, otherwise
// scientific as "1.5E-7" / "1E20". Negative zero prints as "0".
std::string FormatGeneral(double value, int precision = 15);

// Fixed notation with exactly `decimals` digits after ".", rounding half away
// from zero on the decimal text (so 2.675 with 2 decimals gives "2.68").
std::string FormatFixed(double value, int decimals);

}  // namespace vexa
