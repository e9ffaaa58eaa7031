#pragma once
// The grid model's device interfaces answered by Qt: the screen's resolution,
// fonts and colours of styles, and text measurement with the same fonts the
// cell painter draws with (automatic row heights through SetTextMetrics).
//
// Sizes are grid pixels: a style's font gets a pixel size, never a point size,
// so the text scales with the painter's world transform (zoom, paper) exactly
// like the cell it sits in.

#include <QColor>
#include <QFont>

#include "editor/model/grid_types.h"

namespace vexa {

// Vertical logical dots per inch of the primary screen (96 without one).
class TQtScreenMetrics : public IScreenMetrics {
 public:
  int PixelsPerInch() const override;
};

// The font of a style at a grid of `gridPpi` pixels per inch: the face, the
// character height (the style's negative height, or its point size) scaled
// from the font's own resolution, and bold, italic, underline, strike-out.
QFont StyleFont(const TFastStyle& style, int gridPpi);

// A template colour (0x00BBGGRR), or `fallback` for clDefault; system
// colours (high bit set) map to the usual window colours.
QColor TemplateColor(int32_t color, const QColor& fallback = Qt::black);

// Heights measured with StyleFont and the painter's wrapping rules.
class TQtTextMetrics : public ITextMetrics {
 public:
  explicit TQtTextMetrics(int gridPpi = 96) : ppi_(gridPpi) {}
  int TextHeight(const TFastStyle& style, std::string_view text, int width, bool wrap) const override;

 private:
  int ppi_;
};

}  // namespace vexa
