#pragma once
// Shared by the grid widget tests: the application object every widget test
// needs, templates from the repository's examples and fixtures, and pixel
// probes for rendering checks.

#include <QColor>
#include <QImage>
#include <QRect>
#include <memory>
#include <string>

#include "editor/reportgrid/fastrepgrids.h"

namespace vexa::testing {

std::string ExamplePath(const std::string& relative);   // under examples/
std::string FixturePath(const std::string& relative);   // under testdata/ui/

// A report grid with a whole template loaded (96 ppi), in `mode`.
std::unique_ptr<TFastRepGrid> LoadRepGrid(const std::string& path, TWorkMode mode);

// The share of pixels in `rect` (clipped to the image) whose colour is
// within `tolerance` of `color` in every channel.
double ColorShare(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 8);
// Pixels in `rect` that are clearly darker than the background (text ink).
int DarkPixels(const QImage& image, const QRect& rect, int threshold = 140);

}  // namespace vexa::testing
