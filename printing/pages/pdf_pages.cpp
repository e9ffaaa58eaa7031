#include "printing/pages/pdf_pages.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <stdexcept>

#include "base/fs_util.h"
#include "printing/pages/page_files.h"
#include "printing/pages/page_geometry.h"

namespace vexa {

void DrawPagePicture(QPainter& painter, const QPicture& picture) {
  // A picture scales itself by the device's resolution over the screen's
  // when played; page coordinates are already device coordinates here.
  const QPaintDevice* device = painter.device();
  if (device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
    painter.scale(double(picture.logicalDpiX()) / device->logicalDpiX(),
                  double(picture.logicalDpiY()) / device->logicalDpiY());
  painter.drawPicture(0, 0, picture);
}

int PaintPages(QPagedPaintDevice& device, QPainter& painter, const std::string& folder, const std::vector<int>& pages,
               bool rotateLandscape) {
  int drawn = 0;
  for (int pageNo : pages) {
    QPicture picture;
    if (!LoadPagePicture(folder + "/" + PageFileName(pageNo), picture)) continue;
    const QRect page = picture.boundingRect();
    if (page.width() <= 0 || page.height() <= 0) continue;
    const bool landscape = page.height() < page.width();
    if (!rotateLandscape) {
      // The sheet takes the page's size and orientation (before newPage, so
      // that it applies to the page that comes).
      const QSizeF mm(page.width() * 25.4 / kPrintDpi, page.height() * 25.4 / kPrintDpi);
      QPageLayout layout(QPageSize(landscape ? mm.transposed() : mm, QPageSize::Millimeter),
                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
      device.setPageLayout(layout);
    }
    if (drawn > 0) device.newPage();
    // The painter's viewport is fixed when it begins; the sheet of this page
    // comes from the device's layout.
    const QRect target(QPoint(), device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    painter.save();
    if (rotateLandscape && landscape) {
      // Top edge of the page along the sheet's left edge.
      painter.setTransform(QTransform(0, -double(target.height()) / page.width(), double(target.width()) / page.height(),
                                      0, 0, target.height()));
    } else {
      painter.setTransform(QTransform(double(target.width()) / page.width(), 0, 0,
                                      double(target.height()) / page.height(), 0, 0));
    }
    DrawPagePicture(painter, picture);
    painter.restore();
    ++drawn;
  }
  return drawn;
}

int WritePagesPdf(const std::string& folder, const std::string& pdfPath, const std::string& title) {
  const std::vector<int> pages = ListPages(folder);
  if (pages.empty()) throw std::runtime_error("Нет страниц для печати");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  int drawn = 0;
  {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kPrintDpi);
    pdf.setCreator(QStringLiteral("vexa"));
    if (!title.empty()) pdf.setTitle(QString::fromStdString(title));
    // The first page's layout must be known before the painter starts.
    QPicture first;
    if (LoadPagePicture(folder + "/" + PageFileName(pages.front()), first)) {
      const QRect r = first.boundingRect();
      const bool landscape = r.height() < r.width();
      const QSizeF mm(r.width() * 25.4 / kPrintDpi, r.height() * 25.4 / kPrintDpi);
      pdf.setPageLayout(QPageLayout(QPageSize(landscape ? mm.transposed() : mm, QPageSize::Millimeter),
                                    landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    }
    QPainter painter;
    if (!painter.begin(&pdf)) throw std::runtime_error("Не удалось создать PDF");
    drawn = PaintPages(pdf, painter, folder, pages, false);
    painter.end();
  }
  if (drawn == 0) throw std::runtime_error("Нет страниц для печати");
  if (!WriteFileSafely(pdfPath, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
    throw std::runtime_error("Не удалось записать файл " + pdfPath);
  return drawn;
}

}  // namespace vexa
