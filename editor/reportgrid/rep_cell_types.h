#pragma once
// Cell types of report cells: which are bound to data, which the user edits,
// their names, default display formats and the placeholders shown while a
// form is designed. Pure functions; safe from any thread.

#include <string>
#include <string_view>

#include "template/template_types.h"

namespace vexa {

// Filled when data are read, emptied by the clear commands, written when data
// are saved: every type but static text and buttons.
bool IsBoundType(int type);
// Edited by the user in work mode and looked at by the emptiness tests: 1-9
// and 16-18.
bool IsValueType(int type);
// Inputs normalised as numbers (spaces and ")" "'" removed, "(" as minus).
bool IsNumberType(int type);
// Stored values padded with decimals when saved: 3, 4, 16, 17, 18 (see
// FloatDecimals).
bool IsFloatType(int type);
// Types whose value runs through the dictionary mapping: 6, 8, 9, 13.
bool IsDictionaryType(int type);
// Types drawn with a drop-down button (5, 6, 8, 9).
bool HasDropDownButton(int type);

// The type name shown in reference mode ("string", "integer", ...); empty for
// static text, buttons and unknown types.
std::string CellTypeName(int type);
// The format a style of this type has when the template gives none.
std::string DefaultCellFormat(int type);

// What a typed cell shows in design mode.
struct TDesignCell {
  int type = 0;
  std::string text;    // the cell's own text (static text)
  std::string format;  // the style's format
  std::string list;    // the cell's list
  bool wordwrap = false;
  int textUpLimit = 0;
  int textDownLimit = 0;
};
std::string DesignPlaceholder(const TDesignCell& cell);

}  // namespace vexa
