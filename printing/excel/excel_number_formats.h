#pragma once
// The number formats every workbook of the program carries under fixed
// indices, and how a grid style's format text finds its index.

#include <array>
#include <cstdint>
#include <string_view>

namespace vexa {

struct TCustomNumberFormat {
  uint16_t index;
  std::string_view text;
};

// The seven formats of the program (indices 166..172).
const std::array<TCustomNumberFormat, 7>& CustomNumberFormats();

// The index of a format text among the seven (exact, case-sensitive), or 0.
uint16_t LookupNumberFormat(std::string_view text);

// Built-in format indices the cell types fall back to.
inline constexpr uint16_t kGeneralFormat = 0;
inline constexpr uint16_t kIntegerFormat = 1;  // "0"
inline constexpr uint16_t kTextFormat = 49;    // "@"

// The text of a built-in format index the export uses (for writers that
// need the text itself); empty for General.
std::string_view BuiltinNumberFormatText(uint16_t index);

}  // namespace vexa
