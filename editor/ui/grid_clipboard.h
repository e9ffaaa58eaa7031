#pragma once
// The clipboard formats of a grid selection as Qt mime data: "FAST GRID XML"
// (the template of the selection), plain text, "HTML Format" with its
// offsets header, the bare table as text/html for programs that read that,
// and a picture of the selection drawn by the cell painter as on paper (grid
// lines on). The documents themselves come from the Qt-free model
// (editor/model/fast_clipboard.h).

#include <QImage>
#include <QString>

#include "editor/model/fastgrids.h"

class QMimeData;

namespace vexa {

// The mime format names of the grid's own formats.
inline const QString kMimeFastGridXml = QStringLiteral("FAST GRID XML");
inline const QString kMimeHtmlFormat = QStringLiteral("HTML Format");

// A new mime data object (the caller owns it, or hands it to QClipboard).
QMimeData* GridSelectionMimeData(const TFastGrid& grid);
// The picture of a rectangle: grid pixels plus one for the lines at its
// left and top edges.
QImage CellRangePicture(const TFastGrid& grid, const TGridRect& rect);

}  // namespace vexa
