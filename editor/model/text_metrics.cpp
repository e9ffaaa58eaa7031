/*
 * Estimates text height with fixed-width glyphs and derives the row height a cell range needs for
 * its text.
 */
#include <algorithm>
#include <cstdlib>

#include "base/utf8.h"
#include "editor/model/fastgrids.h"

namespace vexa {

// Each glyph is taken as half the pixel height wide. For example, font height -12 gives pixel 12,
// glyph width 6, and width 60 gives 10 glyphs per line; a 25-glyph line wraps to 3 lines. Each
// line costs pixel + 2 = 14, giving 42.
int TFixedTextMetrics::TextHeight(const TFastStyle& style, std::string_view text, int width, bool wrap) const {
  const int pixel = std::max(1, std::abs(style.font.height));
  const int charWidth = std::max(1, pixel / 2);
  const int perLine = std::max(1, width / charWidth);
  int lines = 0;
  for (std::string_view line : SplitView(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const int len = static_cast<int>(Utf8Length(line));
    lines += wrap ? std::max(1, (len + perLine - 1) / perLine) : 1;
  }
  return lines * (pixel + 2);
}

int RangeTextHeight(const TFastGrid& grid, const TFastRange& range, const ITextMetrics& metrics) {
  const TFastStyle& s = range.Style();
  int width = 0;
  for (int c = range.rect.left; c <= range.rect.right; ++c) width += grid.ColWidth(c);
  width -= s.span[edLeft] + s.span[edRight];
  // A line break in the text forces wrapping even when the style does not ask for it.
  const bool wrap = s.wordwrap || range.text.find('\n') != std::string::npos;
  const int h = metrics.TextHeight(s, range.text, std::max(1, width), wrap) + s.span[edTop] + s.span[edBottom];
  // The width is summed over every spanned column less the left and right padding; the result is
  // capped at kMaxAutoRowHeight.
  return std::min(h, kMaxAutoRowHeight);
}

}  // namespace vexa
