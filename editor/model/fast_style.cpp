/*
 * Implements the value operations of a cell style: field comparison, copying, merging of edits and
 * conversion to and from template attributes. Clone builds a fresh style at the source's
 * resolution and Assign copies the fields over it, while Equals adds a dynamic-type check to the
 * field comparison. ApplyChanges copies only the fields that differ between a before and an after
 * snapshot, so an edit made on one copy can be replayed onto another without touching its other
 * fields. WriteAttributes emits borders and border colours when nonzero and most other fields only
 * where they differ from a fresh style. ReadAttributes reads them back over the current values,
 * with the font style stored as a string of letters.
 */
#include "editor/model/fast_style.h"

#include "base/numbers.h"
#include "editor/model/template_tag.h"

namespace vexa {

namespace {

const char* const kBorderNames[4] = {"border_left", "border_top", "border_right", "border_bottom"};
const char* const kColorNames[4] = {"color_left", "color_top", "color_right", "color_bottom"};
const char* const kSpanNames[4] = {"span_left", "span_top", "span_right", "span_bottom"};

// Only the first attribute with that name counts. If its value parses as an integer it is cast to
// the field's type; otherwise, or if the attribute is absent, the field keeps its value.
template <typename T>
void ReadInt(const XmlAttributes& attrs, std::string_view name, T& field) {
  for (const auto& a : attrs.items) {
    if (a.name == name) {
      if (auto v = ParseInt(a.value)) field = static_cast<T>(*v);
      return;
    }
  }
}

// Copies after into field only where before and after differ, so a field the edit left alone keeps
// the value this style already has.
template <typename T>
void Take(T& field, const T& before, const T& after) {
  if (before != after) field = after;
}

}  // namespace

// Letters come in the fixed order B, I, U, S, and bits above strike-out are dropped. Example: 5
// (bold and underline) gives "BU", and 0 gives an empty string.
std::string FontStyleLetters(uint8_t bits) {
  std::string s;
  if (bits & fsBold) s += 'B';
  if (bits & fsItalic) s += 'I';
  if (bits & fsUnderline) s += 'U';
  if (bits & fsStrikeOut) s += 'S';
  return s;
}

// Order and repeats do not matter and any other character is ignored, so "UxB" gives 5.
uint8_t FontStyleFromLetters(std::string_view letters) {
  uint8_t bits = 0;
  for (char c : letters) {
    if (c == 'B') bits |= fsBold;
    else if (c == 'I') bits |= fsItalic;
    else if (c == 'U') bits |= fsUnderline;
    else if (c == 'S') bits |= fsStrikeOut;
  }
  return bits;
}

// Height follows the default point size. With size 10 at 96 ppi, MulDiv(10, 96, 72) is 13, which
// is stored negated as -13, the same as TFastFont's default.
TFastStyle::TFastStyle(int ppi) {
  font.ppi = ppi;
  font.height = -MulDiv(font.size, ppi, 72);
}

// Always creates a base TFastStyle, built at the source's ppi before Assign overwrites every
// field. shared is not copied, so the clone starts unshared.
std::unique_ptr<TFastStyle> TFastStyle::Clone() const {
  auto copy = std::make_unique<TFastStyle>(font.ppi);
  copy->Assign(*this);
  return copy;
}

// Covers every style field except shared, so a table entry and an unshared copy of it compare
// equal.
bool TFastStyle::BaseEquals(const TFastStyle& o) const {
  for (int i = 0; i < 4; ++i) {
    if (border[i] != o.border[i] || border_color[i] != o.border_color[i] || span[i] != o.span[i]) return false;
  }
  return bg_color == o.bg_color && halign == o.halign && valign == o.valign && wordwrap == o.wordwrap &&
         vertical == o.vertical && font == o.font;
}

// The typeid test runs first, so styles of different dynamic types are unequal even when all base
// fields match.
bool TFastStyle::Equals(const TFastStyle& other) const {
  return typeid(*this) == typeid(other) && BaseEquals(other);
}

void TFastStyle::Assign(const TFastStyle& o) {
  for (int i = 0; i < 4; ++i) {
    border[i] = o.border[i];
    border_color[i] = o.border_color[i];
    span[i] = o.span[i];
  }
  bg_color = o.bg_color;
  halign = o.halign;
  valign = o.valign;
  wordwrap = o.wordwrap;
  vertical = o.vertical;
  font = o.font;
}

// b and a are one style before and after an edit. Font fields are taken one by one, so a changed
// size with an unchanged name leaves this style's name as it is.
void TFastStyle::ApplyChanges(const TFastStyle& b, const TFastStyle& a) {
  for (int i = 0; i < 4; ++i) {
    Take(border[i], b.border[i], a.border[i]);
    Take(border_color[i], b.border_color[i], a.border_color[i]);
    Take(span[i], b.span[i], a.span[i]);
  }
  Take(bg_color, b.bg_color, a.bg_color);
  Take(halign, b.halign, a.halign);
  Take(valign, b.valign, a.valign);
  Take(wordwrap, b.wordwrap, a.wordwrap);
  Take(vertical, b.vertical, a.vertical);
  Take(font.ppi, b.font.ppi, a.font.ppi);
  Take(font.charset, b.font.charset, a.font.charset);
  Take(font.color, b.font.color, a.font.color);
  Take(font.height, b.font.height, a.font.height);
  Take(font.name, b.font.name, a.font.name);
  Take(font.pitch, b.font.pitch, a.font.pitch);
  Take(font.size, b.font.size, a.font.size);
  Take(font.style, b.font.style, a.font.style);
}

// Borders, border colours, wordwrap and vertical are written whenever they are set, whatever fresh
// holds. The other fields are written only where they differ from fresh.
void TFastStyle::WriteAttributes(TTemplateTag& tag, const TFastStyle& fresh) const {
  for (int i = 0; i < 4; ++i) {
    if (border[i] != 0) tag.Attr(kBorderNames[i], border[i]);
  }
  for (int i = 0; i < 4; ++i) {
    if (border_color[i] != 0) tag.Attr(kColorNames[i], border_color[i]);
  }
  if (bg_color != fresh.bg_color) tag.Attr("bg_color", bg_color);
  if (halign != fresh.halign) tag.Attr("halign", halign);
  if (valign != fresh.valign) tag.Attr("valign", valign);
  if (wordwrap) tag.Attr("wordwrap", 1);
  if (vertical) tag.Attr("vertical", 1);
  for (int i = 0; i < 4; ++i) {
    if (span[i] != fresh.span[i]) tag.Attr(kSpanNames[i], span[i]);
  }
  const TFastFont& f = fresh.font;
  if (font.ppi != f.ppi) tag.Attr("font_ppi", font.ppi);
  if (font.charset != f.charset) tag.Attr("font_charset", font.charset);
  if (font.color != f.color) tag.Attr("font_color", font.color);
  if (font.height != f.height) tag.Attr("font_height", font.height);
  if (font.name != f.name) tag.Attr("font_name", font.name);
  if (font.pitch != f.pitch) tag.Attr("font_pitch", font.pitch);
  if (font.size != f.size) tag.Attr("font_size", font.size);
  if (font.style != f.style) tag.Attr("font_style", FontStyleLetters(font.style));
}

// Each attribute overwrites just its own field, so the result depends on the style this starts
// from. With no known attributes, the style stays unchanged.
void TFastStyle::ReadAttributes(const XmlAttributes& attrs) {
  for (int i = 0; i < 4; ++i) {
    ReadInt(attrs, kBorderNames[i], border[i]);
    ReadInt(attrs, kColorNames[i], border_color[i]);
    ReadInt(attrs, kSpanNames[i], span[i]);
  }
  ReadInt(attrs, "bg_color", bg_color);
  // A fill of the window colour is the same as no fill of its own.
  if (bg_color == clWindow) bg_color = clDefault;
  ReadInt(attrs, "halign", halign);
  ReadInt(attrs, "valign", valign);
  // Only the exact value "1" switches these on. Anything else, including "0", leaves them as they
  // were.
  if (attrs.Get("wordwrap") == "1") wordwrap = true;
  if (attrs.Get("vertical") == "1") vertical = true;
  ReadInt(attrs, "font_ppi", font.ppi);
  ReadInt(attrs, "font_charset", font.charset);
  ReadInt(attrs, "font_color", font.color);
  ReadInt(attrs, "font_height", font.height);
  if (attrs.Has("font_name")) font.name = attrs.Get("font_name");
  ReadInt(attrs, "font_pitch", font.pitch);
  ReadInt(attrs, "font_size", font.size);
  // font_style holds letters, not a number; see FontStyleFromLetters.
  if (attrs.Has("font_style")) font.style = FontStyleFromLetters(attrs.Get("font_style"));
}

}  // namespace vexa
