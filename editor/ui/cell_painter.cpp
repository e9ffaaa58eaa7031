/*
 * Paints a block of grid cells with QPainter, for the screen, for paper and into images.
 * PaintCells sets the zoom, then TCellsPainter::Paint walks the row and column items. For each
 * cell it fills the background, enters the cell's edges into a TBorderMap, and groups cells under
 * their merged range. Each range piece is then painted once (fill, marks, text), then all borders
 * in one pass so the winning line of each shared edge is drawn once, then page breaks. In paper
 * mode the painter avoids white fills, clips and saved states, since each would be recorded on the
 * page.
 */
#include "editor/ui/cell_painter.h"

#include <QBrush>
#include <QFontMetrics>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QRegion>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "editor/model/fastview.h"
#include "editor/ui/qt_metrics.h"

namespace vexa {
namespace {

constexpr int32_t kGridLineColor = clSilver;
constexpr int kDropDownWidth = 17;  // one scroll-bar width
// Pixel coordinates beyond this are never handed to Qt: absurd sizes from a
// damaged template stay far off screen instead of overflowing.
constexpr int64_t kCoordLimit = 1 << 24;

// Narrows a 64-bit pixel sum to int within ±2^24 (16777216), so the summed sizes of many columns
// or rows cannot wrap around.
int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit)); }

// ---- borders

struct TBorderLine {
  // Border kind 1..13 indexes BorderPen's table; Enter drops 0 and anything above 13.
  uint8_t kind = 0;
  int32_t color = 0;
  bool grid = false;     // the grey grid line
  bool frame = false;    // the selection's frame, above everything
};

// A segment of a cell edge in grid pixels: vertical (x, y1..y2) or
// horizontal (y, x1..x2).
struct TSegmentKey {
  // Keys sort by direction first, then by position, then by start, so segments on one line come
  // out of the map next to each other in order; Draw relies on this to join them.
  bool vertical;
  int at, from, to;
  bool operator<(const TSegmentKey& o) const {
    return std::tie(vertical, at, from, to) < std::tie(o.vertical, o.at, o.from, o.to);
  }
};

// Holds at most one line per exact segment, so the edge shared by two neighbouring cells is drawn
// once, in the style that wins.
class TBorderMap {
 public:
  // On a repeated key, a frame is never replaced and itself replaces anything; a style line
  // replaces a grid line; between two of the same sort, the higher kind wins. For example, a grid
  // line then a kind-5 style line keeps kind 5, and so does the reverse order. Only identical keys
  // meet here, so overlapping segments of different lengths stay separate.
  void Enter(const TSegmentKey& key, const TBorderLine& line) {
    if (line.kind == 0 || line.kind > 13) return;
    auto [it, added] = lines_.emplace(key, line);
    if (added) return;
    TBorderLine& have = it->second;
    if (have.frame) return;
    if (line.frame || (have.grid && !line.grid) || (line.grid == have.grid && line.kind > have.kind)) have = line;
  }
  void Draw(QPainter& p) const;

 private:
  std::map<TSegmentKey, TBorderLine> lines_;
};

// Turns a kind from 0 to 13 into a width and a Qt dash style; every stored line has a kind in that
// range. Flat caps end each line exactly at its segment's end, so joined segments do not overlap.
QPen BorderPen(uint8_t kind, const QColor& color) {
  static const struct {
    int width;
    Qt::PenStyle style;
  } kPens[14] = {{0, Qt::NoPen},        {1, Qt::SolidLine},      {2, Qt::SolidLine},  {1, Qt::DashLine},
                 {1, Qt::DotLine},      {3, Qt::SolidLine},      {2, Qt::SolidLine},  {2, Qt::DashLine},
                 {2, Qt::DashLine},     {1, Qt::DashDotLine},    {2, Qt::DashDotLine}, {1, Qt::DashDotDotLine},
                 {2, Qt::DashDotDotLine}, {1, Qt::DashDotDotLine}};
  QPen pen(color);
  pen.setWidth(kPens[kind].width);
  pen.setStyle(kPens[kind].style);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

void TBorderMap::Draw(QPainter& p) const {
  // Segments of one kind and colour are joined where they meet end to end
  // and drawn with one pen, so dashes run on across cells.
  std::map<std::pair<uint8_t, int32_t>, std::vector<QLineF>> byPen;
  // `last` and `lastLine` point into lines_; they hold the segment from the previous iteration.
  const TSegmentKey* last = nullptr;
  const TBorderLine* lastLine = nullptr;
  for (const auto& [key, line] : lines_) {
    // Frames are always black, grid lines silver, and other lines use the style's colour; lines
    // are grouped by kind and this resolved colour.
    const int32_t color = line.frame ? clBlack : line.grid ? kGridLineColor : line.color;
    auto& list = byPen[{line.kind, color}];
    // The line sits on the last pixel before the boundary.
    const double at = key.at - 0.5;
    // Joining needs the previous segment on the same line to end exactly where this one starts,
    // with the same kind and resolved colour. In that case the previous segment was the last one
    // added to this same list, so back() is it. Example: vertical segments at x=40 spanning 0..20
    // and 20..35 become one line from y -0.5 to 34.5.
    if (last && lastLine && last->vertical == key.vertical && last->at == key.at && last->to == key.from &&
        lastLine->kind == line.kind && !list.empty() &&
        (line.frame ? clBlack : line.grid ? kGridLineColor : line.color) ==
            (lastLine->frame ? clBlack : lastLine->grid ? kGridLineColor : lastLine->color)) {
      QLineF& l = list.back();
      if (key.vertical) l.setP2({at, key.to - 0.5});
      else l.setP2({key.to - 0.5, at});
    } else if (key.vertical) {
      list.emplace_back(at, key.from - 0.5, at, key.to - 0.5);
    } else {
      list.emplace_back(key.from - 0.5, at, key.to - 0.5, at);
    }
    last = &key;
    lastLine = &line;
  }
  // Each pen is set once and all its lines are drawn in one call. Pens go in order of kind, then
  // colour, so where lines cross, the higher kind ends up on top.
  for (const auto& [pen, lines] : byPen) {
    p.setPen(BorderPen(pen.first, TemplateColor(pen.second)));
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
  }
}

// ---- patterns and marks

QBrush MakeDotBrush(int step, const QColor& color) {
  // A transparent step-by-step tile with one coloured pixel in its corner; used as a brush, it
  // repeats into one dot every `step` pixels in both directions.
  QImage tile(step, step, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::transparent);
  tile.setPixelColor(0, 0, color);
  return QBrush(tile);
}

// The two dot patterns, made once per thread that paints.
const QBrush& BandDots() {
  thread_local const QBrush brush = MakeDotBrush(3, TemplateColor(clSilver));
  return brush;
}

const QBrush& LevelDots() {
  thread_local const QBrush brush = MakeDotBrush(5, Qt::red);
  return brush;
}

// A light-grey button one scroll bar wide against the right edge of `cell`, cut to the cell when
// the cell is narrower, with a small black triangle pointing down at its centre.
void DrawDropDown(QPainter& p, const QRect& cell) {
  QRect b(cell.right() - kDropDownWidth + 1, cell.top(), kDropDownWidth, cell.height());
  if (b.left() < cell.left()) b.setLeft(cell.left());
  p.fillRect(b, QColor(0xF0, 0xF0, 0xF0));
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  p.drawRect(b.adjusted(0, 0, -1, -1));
  const QPoint c = b.center();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 4, c.y() - 1), QPoint(c.x(), c.y() + 3)}));
  p.setBrush(Qt::NoBrush);
}

// A raised look: a light face, white top and left edges, and dark grey bottom and right edges.
void DrawButtonFrame(QPainter& p, const QRect& r) {
  p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
  p.setPen(Qt::white);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

// ---- text

struct TTextBox {
  QRect rect;   // the cell less its margins
  int halign;   // Qt alignment flag
  int valign;   // 0 top, 2 bottom, 3 middle
  bool wrap;
  bool vertical;
  // Where text that does not fit is cut, when the painter is not clipped to
  // the range already (null: it is).
  const QRect* clipTo = nullptr;
};

// Setting a font records it on a page even when it is the same one.
void UseFont(QPainter& p, const QFont& font) {
  if (p.font() != font) p.setFont(font);
}

// Draws one cell's text inside box.rect. Vertical text takes a separate turned path. Other text is
// measured once with top alignment, and that measurement decides whether to squeeze, elide or cut
// line by line, and where the text sits vertically.
void DrawCellText(QPainter& p, const QString& text, const QFont& font, const QColor& color, const TTextBox& box,
                  const TCellPaintOptions& o) {
  if (text.isEmpty() || box.rect.width() <= 0 || box.rect.height() <= 0) return;
  UseFont(p, font);
  p.setPen(color);
  QFontMetrics fm(font);
  if (box.vertical) {
    // One line turned by 90 degrees, read upwards, starting at the bottom.
    p.save();
    if (box.clipTo) p.setClipRect(*box.clipTo, Qt::IntersectClip);
    // Moves the origin to the bottom-left corner of the box and turns it by -90 degrees, so x runs
    // up the cell; that is why the turned rectangle swaps width and height.
    p.translate(box.rect.left(), box.rect.bottom() + 1);
    p.rotate(-90);
    const QRect turned(0, 0, box.rect.height(), box.rect.width());
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (o.ellipsis && !o.paper) line = fm.elidedText(line, Qt::ElideRight, turned.width());
    p.drawText(turned, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    p.restore();
    return;
  }
  QRect r = box.rect;
  // Text is always laid out from the top; bottom and middle alignment come from moving r's top
  // below, using the measured height.
  int flags = box.halign | Qt::AlignTop | (box.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
  QString shown = text;
  // A height of 2^20 leaves room for every line, so `needed` is the text's full height, not one
  // cut to the cell.
  QRect needed = fm.boundingRect(r.left(), r.top(), r.width(), 1 << 20, flags, shown);
  const bool fits = needed.width() <= r.width();
  QFont drawFont = font;
  if (!box.wrap && !fits) {
    if (o.paper) {
      // Paper has no ellipsis: the characters move closer so that the text
      // keeps all of them (at most down to half their width).
      drawFont.setStretch(std::max(50, r.width() * 100 / std::max(1, needed.width())));
      UseFont(p, drawFont);
    } else if (o.ellipsis) {
      shown = fm.elidedText(shown, Qt::ElideRight, r.width());
    }
  } else if (box.wrap && o.ellipsis && !o.paper && needed.height() > r.height()) {
    // The lines that fit, broken where they were measured: the zoomed
    // painter's own wrapping could break the cut line once more.
    shown = ElidedCellText(shown, font, r.size(), true);
    // The text returned above already breaks where it was measured, so wrapping is turned off, and
    // the height is measured again for the vertical placement.
    flags &= ~Qt::TextWordWrap;
    needed = fm.boundingRect(r.left(), r.top(), r.width(), 1 << 20, flags, shown);
  } else if (o.paper && fits && box.halign == Qt::AlignRight) {
    // Right-aligned text that fits is drawn one pixel in from the right edge on paper.
    r.setRight(r.right() - 1);
  }
  if (box.valign == 2 || box.valign == 3) {
    const int free = r.height() - needed.height();
    // Bottom (2) puts all the spare height above the text, middle (3) half of it: 30 spare pixels
    // move the top down by 30 or by 15. Text taller than the box stays at the top.
    if (free > 0) r.setTop(r.top() + (box.valign == 2 ? free : free / 2));
  }
  // The clip to the range is applied only when the text may spill out of it, so text that fits
  // costs no saved state or clip on paper.
  if (box.clipTo && (!fits || needed.height() > r.height())) {
    p.save();
    p.setClipRect(*box.clipTo, Qt::IntersectClip);
    p.drawText(r, flags, shown);
    p.restore();
    return;
  }
  p.drawText(r, flags, shown);
}

// Style value 2 is right, 3 is centre, and any other value is left.
int QtHAlign(uint8_t halign) {
  switch (halign) {
    case 2: return Qt::AlignRight;
    case 3: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// ---- the cells of one paint

struct TVisitedCell {
  const TPaintAxisItem* col;
  const TPaintAxisItem* row;
  QRect shown;  // the part of the cell on the target
};

// One paint pass. It keeps references to the caller's painter, grid, area and options, which must
// outlive it, and collects borders_ over all cells until Paint draws them.
class TCellsPainter {
 public:
  TCellsPainter(QPainter& p, const TFastGrid& g, const TCellArea& a, const TCellPaintOptions& o)
      : p_(p), grid_(g), area_(a), o_(o) {}
  void Paint();

 private:
  QColor Background(const TVisitedCell& c) const;
  bool Selected(int col, int row) const;
  void PaintRange(const TFastRange& range, const QRect& full, const QRegion& clip,
                  const std::vector<TVisitedCell>& cells);
  void EnterEdges(const TVisitedCell& c, const TFastRange* range);
  void PaintPageBreaks();
  QRect RangeRectFrom(const TFastRange& range, const TVisitedCell& c) const;

  QPainter& p_;
  const TFastGrid& grid_;
  const TCellArea& area_;
  const TCellPaintOptions& o_;
  TBorderMap borders_;
  // The merged rectangle of the current cell; Paint sets it first, because Selected reads it for
  // every cell.
  TGridRect current_;
};

bool TCellsPainter::Selected(int col, int row) const {
  // The current cell's range is left out, so it keeps its own background inside a selection.
  return o_.selection && grid_.Selection().Contains(col, row) && !current_.Contains(col, row);
}

// In order of priority: selection blue, then light grey for band rows or columns, then a lighter
// grey inside a zone (only with screen marks), otherwise white.
QColor TCellsPainter::Background(const TVisitedCell& c) const {
  if (Selected(c.col->index, c.row->index)) return TemplateColor(clSkyBlue);
  if (o_.screenMarks && (c.col->band || c.row->band)) return QColor(0xF0, 0xF0, 0xF0);
  if (o_.screenMarks && grid_.InZone(c.col->index, c.row->index)) return QColor(0xF3, 0xF3, 0xF3);
  return Qt::white;
}

// Works back from the visited cell's position on the target: it subtracts the widths of the
// range's columns to its left and the heights of the rows above, then sums the range's full width
// and height. Example: a range over columns 3..5, each 20 wide, seen at column 4 at offset 100,
// starts at 80 and is 60 wide.
QRect TCellsPainter::RangeRectFrom(const TFastRange& range, const TVisitedCell& c) const {
  int64_t left = c.col->offset, top = c.row->offset, width = 0, height = 0;
  for (int col = range.rect.left; col < c.col->index; ++col) left -= grid_.ColWidth(col);
  for (int row = range.rect.top; row < c.row->index; ++row) top -= grid_.RowHeight(row);
  for (int col = range.rect.left; col <= range.rect.right; ++col) width += grid_.ColWidth(col);
  for (int row = range.rect.top; row <= range.rect.bottom; ++row) height += grid_.RowHeight(row);
  return QRect(Clamp(left), Clamp(top), Clamp(width), Clamp(height));
}

void TCellsPainter::EnterEdges(const TVisitedCell& c, const TFastRange* range) {
  const int col = c.col->index, row = c.row->index;
  const int x1 = c.col->offset, y1 = c.row->offset;
  const int x2 = x1 + c.col->size, y2 = y1 + c.row->size;
  // A cell shown smaller than its full size is cut by the edge of the shown area, so its right or
  // bottom side is not a real edge and gets no line.
  const bool cutRight = c.col->size < c.col->full, cutBottom = c.row->size < c.row->full;
  const TGridRect own = range ? range->rect : TGridRect{col, row, col, row};
  const TFastStyle* style = range ? &range->Style() : nullptr;
  auto enter = [&](TSegmentKey key, int edge, bool outer) {
    if (!outer) return;  // no line inside a merged range
    // A style border from 1 to 13 on this edge is used; otherwise a grid line, when grid lines are
    // on. A cell outside any range has no style and gets only grid lines.
    const uint8_t kind = style ? style->border[edge] : 0;
    if (kind >= 1 && kind <= 13) borders_.Enter(key, {kind, style->border_color[edge], false, false});
    else if (o_.gridLines) borders_.Enter(key, {1, kGridLineColor, true, false});
  };
  enter({true, x1, y1, y2}, edLeft, col == own.left);
  enter({false, y1, x1, x2}, edTop, row == own.top);
  if (!cutRight) enter({true, x2, y1, y2}, edRight, col == own.right);
  if (!cutBottom) enter({false, y2, x1, x2}, edBottom, row == own.bottom);
  if (o_.selection) {
    const TGridRect& s = grid_.Selection();
    // The selection frame is kind 5 (3 px solid) with the frame flag, so it wins over every other
    // line on its segments.
    const TBorderLine frame{5, clBlack, false, true};
    if (s.Contains(col, row)) {
      if (col == s.left) borders_.Enter({true, x1, y1, y2}, frame);
      if (row == s.top) borders_.Enter({false, y1, x1, x2}, frame);
      if (col == s.right && !cutRight) borders_.Enter({true, x2, y1, y2}, frame);
      if (row == s.bottom && !cutBottom) borders_.Enter({false, y2, x1, x2}, frame);
    }
  }
}

void TCellsPainter::PaintRange(const TFastRange& range, const QRect& full, const QRegion& clip,
                               const std::vector<TVisitedCell>& cells) {
  const TFastStyle& style = range.Style();
  const TCellLook look = grid_.CellLook(range);
  // A range shown whole on paper draws nothing outside its rectangle but
  // text that does not fit, which is cut on its own: no clip and no saved
  // state then, which would each be recorded on the page, cell by cell.
  const bool clipped = !(o_.paper && clip.rectCount() == 1 && clip.boundingRect() == full);
  if (clipped) {
    p_.save();
    p_.setClipRegion(clip, Qt::IntersectClip);
  }
  if (look.fill != clDefault && !clipped) {
    p_.fillRect(full, TemplateColor(look.fill, Qt::white));
  } else if (look.fill != clDefault) {
    // Selected cells keep the selection's colour so that a filled cell
    // shows that it is selected.
    QRegion fill = clip;
    for (const TVisitedCell& c : cells)
      if (Selected(c.col->index, c.row->index)) fill -= c.shown;
    p_.save();
    p_.setClipRegion(fill, Qt::IntersectClip);
    p_.fillRect(full, TemplateColor(look.fill, Qt::white));
    p_.restore();
  }
  if (o_.screenMarks) {
    for (const TVisitedCell& c : cells)
      if (c.col->band || c.row->band) p_.fillRect(c.shown, BandDots());
    // Level dots cover the whole range, while band dots cover only the band cells shown.
    if (look.marks & cmLevelDots) p_.fillRect(full, LevelDots());
  }
  const bool button = o_.screenMarks && (look.marks & cmButton);
  if (button) DrawButtonFrame(p_, full.adjusted(1, 1, -2, -2));
  const bool dropDown = o_.screenMarks && (look.marks & cmDropDown);
  TTextBox box;
  // The style's margins on each side shrink the text box inside the range.
  box.rect = full.adjusted(style.span[edLeft], style.span[edTop], -style.span[edRight], -style.span[edBottom]);
  // With a drop-down, the text stops kDropDownWidth short of the right edge so it does not run
  // under the button.
  if (dropDown) box.rect.setRight(std::min(box.rect.right(), full.right() - kDropDownWidth));
  box.halign = button ? Qt::AlignHCenter : QtHAlign(style.halign);
  box.valign = button ? 3 : style.valign;
  const QString text = QString::fromStdString(look.text);
  // A line feed in the text forces wrapping even when the style does not ask for it.
  box.wrap = style.wordwrap || text.contains(QLatin1Char('\n'));
  box.vertical = style.vertical;
  if (!clipped) box.clipTo = &full;
  QString shown = text;
  // Carriage returns are removed, so a CR LF pair breaks the line only once.
  shown.remove(QLatin1Char('\r'));
  DrawCellText(p_, shown, StyleFont(style, grid_.PixelsPerInch()), TemplateColor(style.font.color), box, o_);
  if (o_.screenMarks) {
    if (dropDown) DrawDropDown(p_, full.adjusted(0, 0, -1, -1));
    if (look.marks & cmFormula) {
      p_.setPen(Qt::NoPen);
      p_.setBrush(Qt::blue);
      const QPoint tr(full.right(), full.top());
      // A blue triangle, 8 px on each side, in the top-right corner.
      p_.drawPolygon(QPolygon({tr, QPoint(tr.x() - 8, tr.y()), QPoint(tr.x(), tr.y() + 8)}));
      p_.setBrush(Qt::NoBrush);
    }
    if (look.marks & cmComputed) {
      p_.setPen(Qt::NoPen);
      p_.setBrush(QColor(0, 0xA0, 0));
      const QPoint tl(full.left(), full.top());
      p_.drawPolygon(QPolygon({tl, QPoint(tl.x() + 8, tl.y()), QPoint(tl.x(), tl.y() + 8)}));
      p_.setBrush(Qt::NoBrush);
    }
    if (look.marks & cmRequired) {
      QFont f = p_.font();
      f.setPixelSize(10);
      f.setBold(true);
      p_.setFont(f);
      // The asterisk turns yellow when it sits on the blue formula triangle.
      p_.setPen((look.marks & cmFormula) ? Qt::yellow : Qt::blue);
      p_.drawText(QRect(full.right() - 7, full.top() - 1, 7, 10), Qt::AlignCenter, QStringLiteral("*"));
    }
    if (look.marks & cmDoNotSave) {
      p_.setPen(QPen(Qt::red, 1));
      p_.drawLine(full.topLeft(), full.bottomRight());
      p_.drawLine(full.bottomLeft(), full.topRight());
    }
    if (look.marks & cmAutoSize) p_.fillRect(QRect(full.left(), full.top(), 3, full.height()), QColor(0, 0xFF, 0));
    if (look.marks & cmHeadingFrame) {
      QPen pen(Qt::yellow, 4);
      pen.setJoinStyle(Qt::MiterJoin);
      p_.setPen(pen);
      p_.drawRect(full.adjusted(2, 2, -2, -2));
    }
  }
  if (clipped) p_.restore();
}

// Draws a red line across all shown columns at the top of each row that starts a page: dotted for
// automatic breaks, dashed and doubled 2 px lower for manual ones, and dash-dot for any other
// kind. It then draws vertical dotted lines at horizontal page boundaries.
void TCellsPainter::PaintPageBreaks() {
  if (area_.rows.empty() || area_.cols.empty()) return;
  const int left = area_.cols.front().offset;
  const int right = area_.cols.back().offset + area_.cols.back().size;
  for (const TPaintAxisItem& r : area_.rows) {
    const int kind = grid_.Row(r.index).page_break;
    if (kind != pbNone) {
      const double y = r.offset - 0.5;
      QPen pen(Qt::red, 1, kind == pbAuto ? Qt::DotLine : kind == pbManual ? Qt::DashLine : Qt::DashDotLine);
      p_.setPen(pen);
      p_.drawLine(QLineF(left, y, right, y));
      if (kind == pbManual) p_.drawLine(QLineF(left, y + 2, right, y + 2));
    }
    // Without a positive page width there are no horizontal pages to mark.
    if (grid_.PageWidth() <= 0) continue;
    const std::vector<int> pages = grid_.HorizontalPages(r.index);
    p_.setPen(QPen(Qt::red, 1, Qt::DotLine));
    for (size_t i = 1; i < pages.size(); ++i) {
      for (const TPaintAxisItem& c : area_.cols) {
        // pages[i] is the first column of a later page; the line goes on the right edge of the
        // column before it, and only when that column is shown whole.
        if (c.index != pages[i] - 1 || c.size < c.full) continue;
        const double x = c.offset + c.size - 0.5;
        p_.drawLine(QLineF(x, r.offset, x, r.offset + r.size));
      }
    }
  }
}

void TCellsPainter::Paint() {
  const TGridCell cur = grid_.CurrentCell();
  // The current cell's merged rectangle must be known before any background is chosen.
  current_ = grid_.CellRect(cur.col, cur.row);
  // Every range is painted once per paint: the cells on the target collect
  // under their range first. Cells whose range rectangle works out the same
  // lie side by side and are painted together; a range cut by a header band
  // yields pieces that are painted one by one.
  struct TPiece {
    QRect full;
    QRegion clip;
    std::vector<TVisitedCell> cells;
  };
  std::unordered_map<const TFastRange*, std::vector<TPiece>> pieces;
  std::vector<const TFastRange*> order;
  p_.setPen(Qt::NoPen);
  for (const TPaintAxisItem& r : area_.rows) {
    // Items of zero size take no pixels and would give empty pieces.
    if (r.size <= 0) continue;
    for (const TPaintAxisItem& c : area_.cols) {
      if (c.size <= 0) continue;
      const TVisitedCell cell{&c, &r, QRect(c.offset, r.offset, c.size, r.size)};
      // Paper is white already: a white cell adds nothing to a page but
      // its drawing command.
      const QColor background = Background(cell);
      if (!o_.paper || background != Qt::white) p_.fillRect(cell.shown, background);
      const TFastRange* range = grid_.RangeAt(c.index, r.index);
      // Every cell enters its edges, including cells outside any range, so they still get grid
      // lines and selection frames.
      EnterEdges(cell, range);
      if (!range) continue;
      const QRect full = RangeRectFrom(*range, cell);
      auto [it, added] = pieces.try_emplace(range);
      // `order` records each range at its first visited cell, so ranges paint in row-by-row order
      // rather than in hash order.
      if (added) order.push_back(range);
      // Cells join an existing piece only when their worked-out range rectangle is identical.
      auto piece = std::find_if(it->second.begin(), it->second.end(), [&](const TPiece& x) { return x.full == full; });
      if (piece == it->second.end()) piece = it->second.insert(it->second.end(), TPiece{full, QRegion(), {}});
      piece->clip += cell.shown;
      piece->cells.push_back(cell);
    }
  }
  // Layers run backgrounds, then ranges, then all borders on top, then page breaks over
  // everything.
  for (const TFastRange* range : order)
    for (const TPiece& piece : pieces[range]) PaintRange(*range, piece.full, piece.clip, piece.cells);
  borders_.Draw(p_);
  if (o_.screenMarks) PaintPageBreaks();
}

}  // namespace

// Without wrapping, the text is simply elided on the right. With wrapping, text whose height fits
// is returned as it is. Otherwise the lines are laid out at the box width, and the number of shown
// lines grows for as long as the result, with its ellipsis, still fits the height.
QString ElidedCellText(const QString& text, const QFont& font, QSize box, bool wrap) {
  const QFontMetrics fm(font);
  const QChar ellipsis(0x2026);
  if (!wrap) return fm.elidedText(text, Qt::ElideRight, box.width());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  auto height = [&](const QString& s) { return fm.boundingRect(0, 0, box.width(), 1 << 20, flags, s).height(); };
  if (height(text) <= box.height()) return text;
  // The lines as the painter's word wrap makes them (it turns line feeds
  // into line separators first, as here).
  QString laid = text;
  laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(laid, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  std::vector<std::pair<int, int>> lines;  // start, length
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width());
    lines.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  auto lineText = [&](size_t i) {
    QString s = laid.mid(lines[i].first, lines[i].second);
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == QChar::LineSeparator)) s.chop(1);
    return s;
  };
  // Lines before the last shown one as they are; the last one takes as much
  // of the rest as its width holds, and always the ellipsis, since something
  // is left out. The first line shows even when the box is lower than it.
  auto shownWith = [&](size_t n) {
    QString head;
    for (size_t i = 0; i + 1 < n; ++i) head += lineText(i) + QLatin1Char('\n');
    QString rest = laid.mid(lines[n - 1].first);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    QString last = fm.elidedText(rest.trimmed(), Qt::ElideRight, box.width());
    // When the rest fits the width whole, elidedText adds no ellipsis; the line's own text then
    // gets one appended and is elided again, so the ellipsis always shows.
    if (!last.endsWith(ellipsis)) last = fm.elidedText(lineText(n - 1) + ellipsis, Qt::ElideRight, box.width());
    return head + last;
  };
  if (lines.empty()) return text;
  QString shown = shownWith(1);
  // All the lines together were already found too tall, so n stays below their count.
  for (size_t n = 2; n < lines.size(); ++n) {
    QString more = shownWith(n);
    if (height(more) > box.height()) break;
    shown = std::move(more);
  }
  return shown;
}

// Lays the columns and rows of `cells` side by side starting from 0, after normalising reversed
// corners and limiting them to 1..MaxCol and 1..MaxRow. Items of zero or negative size are
// skipped, and every item is whole and not a band. Example: columns 2..4 with widths 10, 0 and 15
// give offsets 0 and 10.
TCellArea ContiguousArea(const TFastGrid& grid, const TGridRect& cells) {
  TCellArea area;
  const TGridRect r = cells.Normalized();
  int64_t x = 0, y = 0;
  for (int col = std::max(1, r.left); col <= std::min(r.right, grid.MaxCol()); ++col) {
    const int w = grid.ColWidth(col);
    if (w <= 0) continue;
    area.cols.push_back({col, Clamp(x), w, w, false});
    x += w;
  }
  for (int row = std::max(1, r.top); row <= std::min(r.bottom, grid.MaxRow()); ++row) {
    const int h = grid.RowHeight(row);
    if (h <= 0) continue;
    area.rows.push_back({row, Clamp(y), h, h, false});
    y += h;
  }
  return area;
}

TCellArea ViewArea(const TFastView& view) {
  TCellArea area;
  auto take = [](const std::vector<TViewSegment>& segs, unsigned skip, unsigned bands,
                 std::vector<TPaintAxisItem>& out) {
    int origin = 0;
    for (const TViewSegment& s : segs) {
      // Offsets are made relative to the end of the index-0 header segment, so the first cell
      // after the header sits at 0.
      if (s.index == 0) origin = s.offset + s.size;
      if (s.index == 0 || s.index == kTailIndex || (s.kind & skip) || s.size <= 0) continue;
      out.push_back({s.index, s.offset - origin, s.size, s.full, (s.kind & bands) != 0});
    }
  };
  // Header and tail segments are dropped; leading and trailing segments are kept and marked as
  // bands.
  take(view.ColumnSegments(), skColHeader | skColTail, skColLeading | skColTrailing, area.cols);
  take(view.RowSegments(), skRowHeader | skRowTail, skRowLeading | skRowTrailing, area.rows);
  return area;
}

// The size is the largest far edge of any item, not a sum of sizes.
QSize AreaSize(const TCellArea& area) {
  int w = 0, h = 0;
  for (const auto& c : area.cols) w = std::max(w, c.offset + c.size);
  for (const auto& r : area.rows) h = std::max(h, r.offset + r.size);
  return {w, h};
}

void PaintCells(QPainter& painter, const TFastGrid& grid, const TCellArea& area, QPointF origin,
                const TCellPaintOptions& options) {
  // A grid with no columns or no rows paints nothing.
  if (grid.MaxCol() == 0 || grid.MaxRow() == 0) return;
  painter.save();
  painter.translate(origin);
  // Zoom is a percentage held within 10..1000: 150 gives a scale of 1.5.
  const double scale = std::clamp(options.zoom, 10, 1000) / 100.0;
  painter.scale(scale, scale);
  // Lines and fills are drawn without smoothing, while text is smoothed.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  TCellsPainter(painter, grid, area, options).Paint();
  painter.restore();
}

void PaintCellRange(QPainter& painter, const TFastGrid& grid, const TGridRect& cells, QPointF origin,
                    const TCellPaintOptions& options) {
  PaintCells(painter, grid, ContiguousArea(grid, cells), origin, options);
}

QImage RenderCellRange(const TFastGrid& grid, const TGridRect& cells, const TCellPaintOptions& options, int margin,
                       qint64 maxPixels) {
  const TCellArea area = ContiguousArea(grid, cells);
  // Example: a 200×100 area at zoom 150 with margin 4 gives 300×150 plus 8 in each direction,
  // 308×158.
  const QSize size = AreaSize(area) * std::clamp(options.zoom, 10, 1000) / 100 + QSize(2 * margin, 2 * margin);
  // An empty image comes back when the area is empty or has more than maxPixels pixels.
  if (size.isEmpty() || static_cast<qint64>(size.width()) * size.height() > maxPixels) return {};
  QImage image(size, QImage::Format_RGB32);
  // White fill first, since on paper the painter skips white cell backgrounds.
  image.fill(Qt::white);
  QPainter p(&image);
  PaintCells(p, grid, area, QPointF(margin, margin), options);
  return image;
}

}  // namespace vexa
