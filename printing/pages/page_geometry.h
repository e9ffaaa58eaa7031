#pragma once
// The page engine's geometry: sheets, margins and page-number places in dots
// of 1200 per inch. Pure arithmetic, no painting.

#include <cstdint>

namespace vexa {

inline constexpr int kPrintDpi = 1200;
// The band a page number takes beside the printable area (0.16 inch).
inline constexpr int kNumberBand = 192;

enum TPageNumbers : uint8_t {
  pnNone = 0,
  pnTopLeft = 1,
  pnTopCenter = 2,
  pnTopRight = 3,
  pnBottomLeft = 4,
  pnBottomCenter = 5,
  pnBottomRight = 6,
};

// Millimetres to dots: m * 1200 / 25.4 rounded half away from zero.
int MMToDots(int mm);

struct TDotRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TDotRect&) const = default;
};

struct TPageGeometry {
  int width = 0, height = 0;  // the page (swapped paper for landscape)
  TDotRect margins;           // effective margins, number band included
  bool landscape = false;
  bool mirrored = false;
  int PrintableWidth() const { return width - margins.left - margins.right; }
  int PrintableHeight() const { return height - margins.top - margins.bottom; }
};

// The geometry of page `pageNo`: paper in dots, margin settings in dots.
// Even pages are mirrored when `mirror` is on.
TPageGeometry ComputePageGeometry(int paperWidth, int paperHeight, const TDotRect& margins, bool landscape,
                                  bool mirror, TPageNumbers numbers, int pageNo);

// The box the number takes on the page (top-left corner; tw x th, or th x tw
// for turned text) and how its text is turned: 0, 90 (clockwise, landscape)
// or -90 (landscape, mirrored).
struct TNumberPlace {
  int x = 0, y = 0;
  int rotation = 0;
};
// `tw`, `th`: the text's width and height.
TNumberPlace PageNumberPlace(const TPageGeometry& g, TPageNumbers numbers, int tw, int th);

}  // namespace vexa
