#include "printing/pages/page_geometry.h"

#include "editor/model/grid_types.h"

namespace vexa {

int MMToDots(int mm) { return MulDiv(mm, 12000, 254); }

TPageGeometry ComputePageGeometry(int paperWidth, int paperHeight, const TDotRect& m, bool landscape, bool mirror,
                                  TPageNumbers numbers, int pageNo) {
  TPageGeometry g;
  g.landscape = landscape;
  g.mirrored = mirror && pageNo % 2 == 0;
  const bool top = numbers >= pnTopLeft && numbers <= pnTopRight;
  const bool bottom = numbers >= pnBottomLeft && numbers <= pnBottomRight;
  if (!landscape) {
    g.width = paperWidth;
    g.height = paperHeight;
    g.margins = g.mirrored ? TDotRect{m.right, m.top, m.left, m.bottom} : m;
    if (top) g.margins.top += kNumberBand;
    if (bottom) g.margins.bottom += kNumberBand;
  } else {
    // The page's top edge is the paper's left edge: what was the paper's
    // left margin is now at the top, and the band sits where the paper's top
    // or bottom went.
    g.width = paperHeight;
    g.height = paperWidth;
    g.margins = g.mirrored ? TDotRect{m.top, m.left, m.bottom, m.right} : TDotRect{m.bottom, m.left, m.top, m.right};
    if (top) (g.mirrored ? g.margins.left : g.margins.right) += kNumberBand;
    if (bottom) (g.mirrored ? g.margins.right : g.margins.left) += kNumberBand;
  }
  return g;
}

TNumberPlace PageNumberPlace(const TPageGeometry& g, TPageNumbers numbers, int tw, int th) {
  const int W = g.width, H = g.height;
  const int L = g.margins.left, T = g.margins.top, R = g.margins.right, B = g.margins.bottom;
  TNumberPlace p;
  if (!g.landscape) {
    const bool atTop = numbers <= pnTopRight;
    p.y = atTop ? T - kNumberBand : H + kNumberBand - th - B;
    const int column = (numbers - 1) % 3;  // 0 left, 1 centre, 2 right
    const int left = g.mirrored ? W - R - tw : L;
    const int right = g.mirrored ? L : W - R - tw;
    // Centred on the page: the text starts half its width left of the middle.
    p.x = column == 0 ? left : column == 2 ? right : (W - tw) / 2;
    return p;
  }
  // Landscape: the number runs along the paper's top or bottom, which are
  // the page's right and left edges; turned text starts at its cell's corner.
  const bool atTop = numbers <= pnTopRight;
  const bool bandRight = g.mirrored ? !atTop : atTop;
  p.x = bandRight ? W + kNumberBand - th - R : L - kNumberBand;
  // Read on the upright sheet: turned clockwise on an ordinary page (the
  // page's top is the sheet's left edge), the other way on a mirrored one.
  p.rotation = g.mirrored ? -90 : 90;
  const int column = (numbers - 1) % 3;
  p.y = column == 0 ? T : column == 1 ? (H - tw) / 2 : H - B - tw;
  return p;
}

}  // namespace vexa
