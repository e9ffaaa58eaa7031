/*
 * Holds the program's seven custom number formats under indices 166 to 172. It maps a style's
 * format text to its index by exact comparison, returning 0 (General) when nothing matches, and
 * gives the text of the two built-in formats the export uses.
 */
#include "printing/excel/excel_number_formats.h"

namespace vexa {

const std::array<TCustomNumberFormat, 7>& CustomNumberFormats() {
  static const std::array<TCustomNumberFormat, 7> kFormats = {{
      {166, "#,##;(#,##);-"},
      {167, "(##,#);(-##,#);-"},
      {168, "(##,#);##,#;-"},
      {169, "#,##0.00;(#,##0.00);-"},
      {170, "(#,##0.00);(-#,##0.00);-"},
      {171, "(#,##0.00);#,##0.00;-"},
      {172, "#,##0.000;(#,##0.000);-"},
  }};
  return kFormats;
}

uint16_t LookupNumberFormat(std::string_view text) {
  for (const TCustomNumberFormat& f : CustomNumberFormats()) {
    if (f.text == text) return f.index;
  }
  return 0;
}

std::string_view BuiltinNumberFormatText(uint16_t index) {
  switch (index) {
    case kIntegerFormat: return "0";
    case kTextFormat: return "@";
    // Any other index, General included, yields an empty view.
    default: return {};
  }
}

}  // namespace vexa
