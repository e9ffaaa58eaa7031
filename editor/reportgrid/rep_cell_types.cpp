/*
 * Answers questions about numeric report cell types: which are bound, edited, numeric,
 * dictionary-driven or drawn with a drop-down. It also gives their reference names, their default
 * formats and the placeholder text a typed cell shows in design mode. Names and formats come from
 * kTypes, indexed directly by type number once Known has checked the range 0..ctLastType.
 */
#include "editor/reportgrid/rep_cell_types.h"

namespace vexa {
namespace {

struct TypeInfo {
  const char* name;
  const char* defaultFormat;
};

// Indexed by type number.
constexpr TypeInfo kTypes[] = {
    {"", ""},
    {"string", ""},
    {"integer", "#,##;(#,##);-"},
    {"float1", "#,##0.0;(#,##0.0);-"},
    {"float2", "#,##0.00;(#,##0.00);-"},
    {"date", "DD.MM.YYYY"},
    {"yesNo", ""},
    {"phone", ""},
    {"list", ""},
    {"edit", ""},
    {"label", ""},
    {"", ""},
    {"labelDate", ""},
    {"labelList", ""},
    {"labelInteger", ""},
    {"lineNo", ""},
    {"float4", "#,##0.0000;(#,##0.0000);-"},
    {"float6", "#,##0.000000;(#,##0.000000);-"},
    {"float3", "#,##0.000;(#,##0.000);-"},
};

// Keeps every kTypes lookup behind a range check, so a negative or too-large type reads nothing.
bool Known(int type) { return type >= 0 && type <= ctLastType; }

}  // namespace

bool IsBoundType(int type) { return Known(type) && type != ctStatic && type != ctButton; }

bool IsValueType(int type) {
  return (type >= ctString && type <= ctEdit) || (type >= ctFloat4 && type <= ctFloat3);
}

bool IsNumberType(int type) {
  return type == ctInteger || type == ctLabelInteger || IsFloatType(type);
}

// Float-ness is not listed here but follows from FloatDecimals, so a type counts as float exactly
// when that function gives it decimals.
bool IsFloatType(int type) { return FloatDecimals(type) > 0; }

bool IsDictionaryType(int type) {
  return type == ctYesNo || type == ctList || type == ctEdit || type == ctLabelList;
}

bool HasDropDownButton(int type) {
  return type == ctDate || type == ctYesNo || type == ctList || type == ctEdit;
}

// An empty name comes both from unknown numbers and from the kTypes entries whose name is empty.
std::string CellTypeName(int type) { return Known(type) ? kTypes[type].name : ""; }

std::string DefaultCellFormat(int type) { return Known(type) ? kTypes[type].defaultFormat : ""; }

std::string DesignPlaceholder(const TDesignCell& c) {
  switch (c.type) {
    case ctString: {
      std::string s = c.wordwrap ? "[Абвгд \\ Абвгд]" : "[Абвгд]";
      // The limits are appended only when set. Down 3 and up 10 give "[Абвгд](>3;<10)", and only
      // down 3 gives "[Абвгд](>3)".
      if (c.textDownLimit > 0 || c.textUpLimit > 0) {
        s += "(";
        if (c.textDownLimit > 0) s += ">" + std::to_string(c.textDownLimit);
        if (c.textDownLimit > 0 && c.textUpLimit > 0) s += ";";
        if (c.textUpLimit > 0) s += "<" + std::to_string(c.textUpLimit);
        s += ")";
      }
      return s;
    }
    case ctInteger: return c.format;
    case ctFloat1: return "[123.4]";
    case ctFloat2: return "[12.34]";
    case ctDate: return "[31.12.2008]";
    case ctYesNo: return "[Да/Нет]";
    case ctPhone: return "[(495)660-38-53]";
    case ctList: return "[" + c.list + "]";
    case ctEdit: return "{" + c.list + "}";
    case ctLabel:
    case ctLabelDate:
    // These label types show the style's format between "[." and ".]", and integer cells show the
    // bare format.
    case ctLabelInteger: return "[." + c.format + ".]";
    case ctLabelList: return "[." + c.list + ".]";
    case ctLineNo: return "#LineNo";
    case ctFloat4: return "[12.3456]";
    case ctFloat6: return "[12.345678]";
    case ctFloat3: return "[12.345]";
    default: return c.text;  // static text; buttons are drawn, their caption is the text
  }
}

}  // namespace vexa
