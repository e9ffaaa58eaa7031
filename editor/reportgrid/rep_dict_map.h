#pragma once
// The dictionary map of a cell (`dict_map`, default "@"): how the fields of a
// dictionary entry are spread. Fields are separated by ";", the targets of a
// field by ",": "@" the text shown in the cell, "*" its stored value, "L:C"
// the cell bound to line L and column C of the same group of rows, a bare
// number a column of the same line, anything else the `param` of a cell in a
// clone parameter row of the group.
//
// "@" marks the field that is the cell's value (matched on lookup, stored
// and saved) and "*" the field shown as the cell's text: the map "@;*" of a
// YesNo cell stores "1" and shows "Да" for the entry ("1", "Да").

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct TMapTarget {
  enum Kind { Value, Display, LineColumn, Column, Param };
  Kind kind = Value;
  int line = 0;       // LineColumn
  int column = 0;     // LineColumn, Column
  std::string param;  // Param
};

struct TDictMap {
  std::vector<std::vector<TMapTarget>> fields;
  int keyField = 1;  // 1-based: the first field with "@" (1 when none has)

  static TDictMap Parse(std::string_view map);
  // Some field gives the text shown ("*").
  bool HasDisplayTarget() const;
};

}  // namespace vexa
