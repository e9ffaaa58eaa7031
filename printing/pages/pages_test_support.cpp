/*
 * Test fixtures for the page engine. TRowsObject paints fixed-height rows and carries its row
 * cursor between PrintPage calls, so each page continues where the last stopped; its counters are
 * atomics, so a test thread can read them while the worker calls in. The other helpers write list
 * data files, run pdftotext and pdfinfo through a shell pipe, and rasterise a page file so that
 * HasInk can test regions for dark pixels.
 */
#include "printing/pages/pages_test_support.h"

#include <QPicture>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "printing/pages/page_files.h"
#include "printing/pages/page_geometry.h"

namespace vexa::testing {

// Resets the row cursor for a new pass; offset is the height already used on the first page and is
// applied only to that page.
TPrintOptions* TRowsObject::BeginPrint(TPrintOptions* options, int offset) {
  ++begun;
  firstOffset = offset;
  next_ = 0;
  offset_ = offset;
  return options;
}

bool TRowsObject::PrintPage(int, QPainter& canvas, TPrintOptions*, int& usedHeight) {
  ++pagesAsked;
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
  if (throwOnPage) throw std::runtime_error("сбой рисования");
  // Returns false once every row is on an earlier page, which tells the caller there is no further
  // page.
  if (next_ >= rows_) return false;
  int y = offset_;
  // Only the first page starts below its top; every later page starts at 0.
  offset_ = 0;
  // Example: extent height 1000, rowHeight 300 and offset 0 fit three rows (at y 0, 300 and 600)
  // and report usedHeight 900.
  while (next_ < rows_ && y + rowHeight_ <= extent_.height()) {
    // A row is a black bar over the left half of the page.
    canvas.fillRect(QRect(0, y + 1, extent_.width() / 2, rowHeight_ - 2), Qt::black);
    y += rowHeight_;
    ++next_;
  }
  usedHeight = y;
  return true;
}

void TRowsObject::EndPrint(TPrintOptions*) { ++ended; }

void WriteListData(const std::string& path, int lines) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<form id=\"L1\">\n<table id=\"L\">\n";
  for (int n = 1; n <= lines; ++n) {
    const std::string day = (n % 28 + 1 < 10 ? "0" : "") + std::to_string(n % 28 + 1);
    xml += "<line id=\"" + std::to_string(n) + "\"><col id=\"2\">Контрагент " + std::to_string(n) +
           "</col><col id=\"3\">" + std::to_string(n * 100) + ".50</col><col id=\"4\">" + day +
           ".06.2026</col></line>\n";
  }
  xml += "</table>\n</form>\n";
  if (!WriteFileSafely(path, xml)) throw std::runtime_error("cannot write " + path);
}

namespace {
std::string Capture(const std::string& command) {
  std::string out;
  // If popen fails the output stays empty; the callers append 2>&1, so the tools' error text lands
  // in the output.
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}
}  // namespace

std::string PdfText(const std::string& pdf, int first, int last) {
  std::string cmd = "pdftotext -layout -enc UTF-8";
  if (first > 0) cmd += " -f " + std::to_string(first);
  if (last > 0) cmd += " -l " + std::to_string(last);
  return Capture(cmd + " '" + pdf + "' - 2>&1");
}

std::string PdfInfo(const std::string& pdf, const std::string& key) {
  const std::string all = Capture("pdfinfo '" + pdf + "' 2>&1");
  const size_t at = all.find(key + ":");
  if (at == std::string::npos) return {};
  // Skips the spaces pdfinfo pads after the colon; the value runs to the end of its line.
  size_t begin = all.find_first_not_of(' ', at + key.size() + 1);
  return all.substr(begin, all.find('\n', begin) - begin);
}

std::string ScratchFolder(const std::string& name) {
  const std::string folder = TempFolder() + name;
  // Removes whatever an earlier run left under this name; only the path is returned.
  DeleteTree(folder);
  return folder;
}

QImage RenderPage(const std::string& folder, int pageNo, int dpi) {
  QPicture picture;
  if (!LoadPagePicture(folder + "/" + PageFileName(pageNo), picture)) return {};
  const QRect r = picture.boundingRect();
  // The image size is the picture's bounding rect scaled from 1200 dpi: a page 9600 dots wide at
  // 50 dpi is 400 pixels wide.
  const double scale = double(dpi) / kPrintDpi;
  QImage image(qRound(r.width() * scale), qRound(r.height() * scale), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.scale(scale, scale);
  p.drawPicture(0, 0, picture);
  p.end();
  return image;
}

bool HasInk(const QImage& image, const QRect& r) {
  // Clipping to the image first keeps a rect reaching outside it from indexing missing pixels.
  const QRect c = r.intersected(image.rect());
  for (int y = c.top(); y <= c.bottom(); ++y)
    for (int x = c.left(); x <= c.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

}  // namespace vexa::testing
