#include "printing/pages/pages_test_support.h"

#include <QPicture>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "printing/pages/page_files.h"
#include "printing/pages/page_geometry.h"

namespace vexa::testing {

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
  if (next_ >= rows_) return false;
  int y = offset_;
  offset_ = 0;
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

std::string ScratchFolder(const std::string& name) {
  const std::string folder = TempFolder() + name;
  DeleteTree(folder);
  return folder;
}

QImage RenderPage(const std::string& folder, int pageNo, int dpi) {
  QPicture picture;
  if (!LoadPagePicture(folder + "/" + PageFileName(pageNo), picture)) return {};
  const QRect r = picture.boundingRect();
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
  const QRect c = r.intersected(image.rect());
  for (int y = c.top(); y <= c.bottom(); ++y)
    for (int x = c.left(); x <= c.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

}  // namespace vexa::testing
