#pragma once
// The one painter of grid cells. The grid widget draws the screen with it,
// pictures of a selection (the clipboard's picture format) come from it, and
// the page engine draws paper and PDF pages with it, so what is printed is
// what is seen. It paints onto any QPainter: a widget, a QImage, a printer,
// a QPicture.
//
// Input: the grid, the cells to draw and where (an area: the columns and rows
// in drawing order with their pixel offsets, either one contiguous range of
// cells or the view's segments with their header bands), a device origin, the
// zoom, and what to draw besides the cells themselves (selection, screen
// marks, grid lines, paper text rules). The text, fill and marks of a range
// come from the grid (TFastGrid::CellLook), so a report grid's mode decides
// them, not this painter.
//
// Geometry: grid pixels; the painter is translated to the origin and scaled
// by zoom / 100 for the duration of the call (its state is restored). A line
// on the boundary between two cells is centred on the last pixel of the cell
// before it, so the left and top lines of the first column and row fall one
// grid pixel left of and above the origin.
//
// Threads: the thread that owns the grid (the page engine's worker owns its
// own grid). Never throws for any content of the grid.

#include <QImage>
#include <QPointF>
#include <QSize>
#include <vector>

#include "editor/model/fastgrids.h"

class QPainter;

namespace vexa {

class TFastView;

// One column or row of an area: its grid index, its offset from the area's
// origin, the size shown (smaller than `full` when cut at the area's edge),
// and whether it belongs to a header band kept in sight.
struct TPaintAxisItem {
  int index = 0;
  int offset = 0;
  int size = 0;
  int full = 0;
  bool band = false;
};

struct TCellArea {
  std::vector<TPaintAxisItem> cols, rows;
};

struct TCellPaintOptions {
  int zoom = 100;            // percent
  bool selection = true;     // selected cells' colour and the selection's frame
  bool screenMarks = true;   // band and zone colours, dot patterns, the mode's marks, page breaks
  bool gridLines = true;     // the grey line on edges without a border of their own
  bool paper = false;        // the paper rules of text (right edge, squeezed overflow)
  bool ellipsis = true;      // text that does not fit ends with "…" (never on paper, whose rule differs)
};

// The cells of `cells` (clipped to the grid) laid out from (0,0); hidden
// columns and rows are left out.
TCellArea ContiguousArea(const TFastGrid& grid, const TGridRect& cells);
// The view's scrolled segments and header bands (no header or tail margins),
// offsets relative to the view's cell area origin (the row-header width and
// column-header height are subtracted).
TCellArea ViewArea(const TFastView& view);
// Size of an area in grid pixels (shown sizes).
QSize AreaSize(const TCellArea& area);

// Paints the cells of `area` with grid pixel (0,0) at device point `origin`.
void PaintCells(QPainter& painter, const TFastGrid& grid, const TCellArea& area, QPointF origin,
                const TCellPaintOptions& options);
// Paints a contiguous cell range with its top-left corner at `origin`.
void PaintCellRange(QPainter& painter, const TFastGrid& grid, const TGridRect& cells, QPointF origin,
                    const TCellPaintOptions& options);

// What the screen shows of a cell's text in a box of `box` grid pixels (the
// cell less its margins) when it does not fit: one line is cut at the box's
// width, wrapped text after the last line that fits the box's height, and
// the cut ends with "…". Lines of wrapped text are separated by line breaks
// where the painter's word wrap breaks them, so the result draws the same
// with or without word wrap. Text that fits comes back as it is.
QString ElidedCellText(const QString& text, const QFont& font, QSize box, bool wrap);

// A white picture of a contiguous cell range at the options' zoom, with
// `margin` device pixels around it (the lines of the first column and row
// lie left of and above the range). Null when it would exceed `maxPixels`.
QImage RenderCellRange(const TFastGrid& grid, const TGridRect& cells, const TCellPaintOptions& options,
                       int margin = 1, qint64 maxPixels = 64 * 1024 * 1024);

}  // namespace vexa
