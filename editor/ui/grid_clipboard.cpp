#include "editor/ui/grid_clipboard.h"

#include <QByteArray>
#include <QMimeData>

#include "editor/model/fast_clipboard.h"
#include "editor/ui/cell_painter.h"

namespace vexa {
namespace {

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// A picture larger than this is not put on the clipboard: a selection of
// whole columns of a long form would need gigabytes.
constexpr qint64 kMaxPicturePixels = 16 * 1024 * 1024;

}  // namespace

QImage CellRangePicture(const TFastGrid& grid, const TGridRect& rect) {
  TCellPaintOptions options;
  options.selection = false;
  options.screenMarks = false;
  options.paper = true;
  return RenderCellRange(grid, rect, options, 1, kMaxPicturePixels);
}

QMimeData* GridSelectionMimeData(const TFastGrid& grid) {
  const TGridRect& sel = grid.Selection();
  auto* data = new QMimeData;
  data->setData(kMimeFastGridXml, Bytes(ClipboardTemplate(grid, sel)));
  data->setText(QString::fromStdString(ClipboardText(grid, sel)));
  data->setData(kMimeHtmlFormat, Bytes(ClipboardHtml(grid, sel)));
  data->setHtml(QString::fromStdString(ClipboardHtmlTable(grid, sel)));
  const QImage picture = CellRangePicture(grid, sel);
  if (!picture.isNull()) data->setImageData(picture);
  return data;
}

}  // namespace vexa
