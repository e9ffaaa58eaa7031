#pragma once
// Values of report cells: how typed input is normalised and validated, what
// is stored in data files, and how values are displayed in work mode (number
// pictures with the fraction rule, chunked and label formats). Pure
// functions over UTF-8 text; safe from any thread; none of them throws.

#include <optional>
#include <string>
#include <string_view>

namespace vexa {

// The no-break space that precedes every chunk of a chunked display.
inline constexpr std::string_view kNoBreakSpace = "\u00A0";

// Input of the number types: blanks (spaces and no-break spaces) and ")" "'"
// removed, "(" turned into "-". «(1 234)» gives «-1234».
std::string NormaliseNumberInput(std::string_view input);

// A number as the cells read it: ParseDecimal after "," is taken as the
// decimal point. Empty when the text is not a number.
std::optional<double> CellNumber(std::string_view text);

// Whether a value passes the check of its type: integers (2, 14) must be
// whole numbers, the float types numbers, dates (5) real calendar dates.
// Empty values and the other types always pass.
bool ValidateCellValue(int type, std::string_view value);

// The value as written to data files. Float types with a number pad the
// decimals ("12,5" in a float2 cell gives "12.50"; "1.234" stays); any other
// text is returned unchanged. The line number of "lineNo" cells is the
// caller's business.
std::string StoredCellValue(int type, std::string_view value);

// Picture formatting of a number: ";"-separated sections for positive,
// negative and zero values; "0" a digit always shown, "#" a digit shown when
// significant, "," anywhere in the integer part groups thousands with a
// space, "." the decimal point; text in quotes and any other character are
// copied. The negative section shows the absolute value (its own signs are
// literals); without one, the positive section gets a leading "-". A value
// that rounds to zero uses the zero section when there is one. An empty
// picture gives the general format.
std::string FormatPicture(double value, std::string_view picture);

// The display of number cells (2, 3, 4, 16, 17, 18): a value that does not
// convert counts as 0. When the picture would drop fraction digits the value
// is shown with all of them: the integer part through the picture without
// decimals, then "." and the fraction digits placed right after the last
// digit, so «(1.234)» keeps the brackets of a negative section; an integer
// part of 0 is written "0".
std::string FormatNumberCell(std::string_view format, std::string_view value);

// "phone" and the other plain types: `format` lists chunk lengths separated
// by ";"; each chunk and then the remainder is preceded by a no-break space.
// An empty format, "-", or a length that is not a positive number shows the
// value unchanged. Lengths count characters.
std::string FormatChunked(std::string_view format, std::string_view value);

// "label": `format` n < 0 shows the first -n characters, n >= 1 the text from
// character n on; anything else shows the value.
std::string FormatLabel(std::string_view format, std::string_view value);

// The hint over a value cell: "Стр." line "; Гр." column, and with a formula
// a line break and the formula with "@:" read as the cell's line id and ":@"
// as its column id. Either part may be left out by the caller's options.
std::string CellHintText(bool refHints, bool formulaHints, std::string_view line,
                         std::string_view column, std::string_view formula, int lineId, int colId);

}  // namespace vexa
