#pragma once
// TFastStyle: the look of a cell, a value compared field by field. The grid's
// style table shares entries between ranges; a range that changes its look
// takes a copy, edits it and looks the result up again (see TFastGrid).

#include <cstdint>
#include <memory>
#include <string>

#include "base/xml_reader.h"
#include "editor/model/grid_types.h"

namespace vexa {

class TTemplateTag;

enum TFontStyleBits : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Edge index order of the border arrays.
enum TEdge { edLeft = 0, edTop = 1, edRight = 2, edBottom = 3 };

struct TFastFont {
  int ppi = 96;
  uint8_t charset = 1;  // DEFAULT_CHARSET
  int32_t color = clWindowText;
  int height = -13;
  std::string name = "Times New Roman";
  uint8_t pitch = 0;
  int size = 10;
  uint8_t style = 0;  // TFontStyleBits

  bool operator==(const TFastFont&) const = default;
};

class TFastStyle {
 public:
  // A fresh default style for a screen of `ppi` pixels per inch.
  explicit TFastStyle(int ppi);
  virtual ~TFastStyle() = default;

  // A copy of the same dynamic type with all fields, not shared.
  virtual std::unique_ptr<TFastStyle> Clone() const;
  // All fields equal; a derived style also compares its own fields and is
  // never equal to a style of another kind.
  virtual bool Equals(const TFastStyle& other) const;
  // Copies every field `other` has in common with this style.
  virtual void Assign(const TFastStyle& other);
  // Sets each field in which `after` differs from `before` to `after`'s value.
  virtual void ApplyChanges(const TFastStyle& before, const TFastStyle& after);
  // Template attributes of the fields that differ from `fresh` (a fresh style
  // of the same kind at the writer's resolution).
  virtual void WriteAttributes(TTemplateTag& tag, const TFastStyle& fresh) const;
  // Fields from template attributes; a missing or unreadable attribute keeps
  // the current value. wordwrap and vertical are only switched on.
  virtual void ReadAttributes(const XmlAttributes& attrs);

  uint8_t border[4] = {0, 0, 0, 0};
  int32_t border_color[4] = {0, 0, 0, 0};
  int32_t bg_color = clDefault;
  uint8_t halign = 0;
  uint8_t valign = 0;
  bool wordwrap = false;
  bool vertical = false;
  int span[4] = {2, 2, 2, 2};
  TFastFont font;

  // Set on entries of a grid's style table; copies are never shared.
  bool shared = false;

 protected:
  bool BaseEquals(const TFastStyle& other) const;
};

std::string FontStyleLetters(uint8_t bits);
uint8_t FontStyleFromLetters(std::string_view letters);

}  // namespace vexa
