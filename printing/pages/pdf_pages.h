#pragma once
// Page files onto paper: a PDF file (vector text, embedded fonts) and any
// paged device such as a printer.
//
// Threads: the user-interface thread (or the main thread of a program
// without windows); the pass that wrote the pages must have ended.

#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPicture;

namespace vexa {

// Draws a page's picture in page coordinates under the painter's current
// transform, whatever the device's resolution.
void DrawPagePicture(QPainter& painter, const QPicture& picture);

// Draws the given pages of `folder` onto `device`, a new device page for
// each after the first. `painter` is active on the device. With
// `rotateLandscape` a landscape page is turned onto the portrait sheet, its
// top edge along the sheet's left edge (what a printer loaded with portrait
// paper needs); otherwise the device page takes the page's orientation.
// `progress` (may be empty) hears the share done, 0..100. Returns the number
// of pages drawn; a page file that cannot be read is skipped.
int PaintPages(QPagedPaintDevice& device, QPainter& painter, const std::string& folder, const std::vector<int>& pages,
               bool rotateLandscape);

// All pages of `folder` into one PDF at `pdfPath`, replaced safely. Throws
// std::runtime_error when there is no page or the file cannot be written.
// Returns the page count.
int WritePagesPdf(const std::string& folder, const std::string& pdfPath, const std::string& title = {});

}  // namespace vexa
