// Rendering checks of the cell painter: what must be true of the pixels
// (a cell's background, a border on its edge, ink inside its rectangle) at
// 100% and 200%, not whole-image hashes.
#include "editor/ui/cell_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "editor/model/fastview.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/ui/ui_test_support.h"

namespace vexa {
namespace {

using testing::ColorShare;
using testing::DarkPixels;

const QColor kValueYellow(0xFF, 0xFF, 0x99);
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

QImage Render(const TFastGrid& grid, const TGridRect& cells, int zoom, bool selection = false, bool gridLines = true) {
  TCellPaintOptions o;
  o.zoom = zoom;
  o.selection = selection;
  o.gridLines = gridLines;
  return RenderCellRange(grid, cells, o, 2);
}

// Grid-pixel rectangle scaled into the image drawn at origin (2,2).
QRect Px(int zoom, int left, int top, int width, int height) {
  return QRect(2 + left * zoom / 100, 2 + top * zoom / 100, width * zoom / 100, height * zoom / 100);
}

// Whether a vertical line of `color` runs within two pixels of image column
// `x` over the rows `ys`.
bool VerticalLineNear(const QImage& img, int x, QRect ys, const QColor& color, int* width = nullptr) {
  int found = 0;
  for (int dx = -2; dx <= 2; ++dx)
    if (ColorShare(img, QRect(x + dx, ys.top(), 1, ys.height()), color, 40) > 0.9) ++found;
  if (width) *width = found;
  return found > 0;
}

TEST(CellPainter, DemoFormWithDataAtTwoZooms) {
  auto grid = testing::LoadRepGrid(testing::ExamplePath("forms/F1.vrk"), wmWork);
  grid->LoadDataFile(testing::ExamplePath("expected/beta/F1.vrk"), false);
  // Columns 320, 60, 110, 110; row 5 (line 10) spans y 124..148.
  for (int zoom : {100, 200}) {
    SCOPED_TRACE(zoom);
    const QImage img = Render(*grid, grid->WholeGrid(), zoom);
    const QRect valueLeft = Px(zoom, 384, 128, 40, 16);  // left part of the right-aligned "55"
    EXPECT_GT(ColorShare(img, valueLeft, kValueYellow), 0.9);
    EXPECT_GT(DarkPixels(img, Px(zoom, 440, 126, 48, 20)), 10);                 // "55"
    EXPECT_GT(DarkPixels(img, Px(zoom, 545, 126, 53, 20)), 10);                 // "(3)" in column 4
    EXPECT_GT(ColorShare(img, Px(zoom, 250, 128, 60, 16), Qt::white), 0.95);  // static cell, no fill
    EXPECT_TRUE(VerticalLineNear(img, 2 + 380 * zoom / 100 - 1, Px(zoom, 380, 128, 110, 16), Qt::black));
    EXPECT_GT(DarkPixels(img, Px(zoom, 0, 0, 490, 30)), 50);                    // the merged title
  }
}

TEST(CellPainter, BordersGridLinesAndTheSelectionFrame) {
  TFastGrid g;
  g.SetSize(3, 2);
  for (int c = 1; c <= 3; ++c) g.SetColWidth(c, 40);
  for (int r = 1; r <= 2; ++r) g.SetRowHeight(r, 30);
  // Cell 1 has a thin black right line, cell 2 a thick red left one: the
  // higher kind wins on the edge they share.
  g.ChangeRangeStyle(g.EnsureRange({1, 1, 1, 1}), [](TFastStyle& s) { s.border[edRight] = 1; });
  g.ChangeRangeStyle(g.EnsureRange({2, 1, 2, 1}), [](TFastStyle& s) {
    s.border[edLeft] = 5;
    s.border_color[edLeft] = 0x0000FF;
    s.border[edRight] = 200;  // unknown kinds draw nothing
  });
  const QRect ys = Px(100, 0, 4, 1, 22);
  const QImage img = Render(g, g.WholeGrid(), 100);
  int width = 0;
  EXPECT_TRUE(VerticalLineNear(img, 2 + 40 - 1, ys, Qt::red, &width));
  EXPECT_GE(width, 3);
  EXPECT_TRUE(VerticalLineNear(img, 2 + 80 - 1, ys, QColor(0xC0, 0xC0, 0xC0)));  // grid line
  const QImage bare = Render(g, g.WholeGrid(), 100, false, false);
  EXPECT_FALSE(VerticalLineNear(bare, 2 + 80 - 1, ys, QColor(0xC0, 0xC0, 0xC0)));
  g.MoveTo(1, 2);
  g.SetSelection({1, 2, 3, 2});
  const QImage sel = Render(g, g.WholeGrid(), 200, true);
  EXPECT_GT(ColorShare(sel, Px(200, 48, 36, 24, 16), kSkyBlue), 0.9);      // selected, not current
  EXPECT_GT(ColorShare(sel, Px(200, 8, 36, 24, 16), Qt::white), 0.9);      // the current cell
  EXPECT_TRUE(VerticalLineNear(sel, 2 + 240 - 2, Px(200, 0, 36, 1, 16), Qt::black, &width));
  EXPECT_GE(width, 5);  // the frame is the thick kind, scaled
}

TEST(CellPainter, MergedRangeIsPaintedOnceAcrossItsCells) {
  TFastGrid g;
  g.SetSize(3, 1);
  for (int c = 1; c <= 3; ++c) g.SetColWidth(c, 60);
  g.MergeCells({1, 1, 3, 1});
  TFastRange* r = g.RangeAt(1, 1);
  g.SetText(r, "ЦЕНТР");
  g.ChangeRangeStyle(r, [](TFastStyle& s) {
    s.halign = 3;
    s.bg_color = 0xCCFFCC;
  });
  const QImage img = Render(g, g.WholeGrid(), 100);
  EXPECT_GT(DarkPixels(img, Px(100, 62, 2, 56, 20)), 10);  // text in the middle column
  EXPECT_EQ(DarkPixels(img, Px(100, 4, 4, 40, 16)), 0);    // none at the left
  EXPECT_GT(ColorShare(img, Px(100, 4, 4, 40, 16), QColor(0xCC, 0xFF, 0xCC)), 0.9);
  EXPECT_FALSE(VerticalLineNear(img, 2 + 60 - 1, Px(100, 0, 4, 1, 16), QColor(0xC0, 0xC0, 0xC0)));
}

TEST(CellPainter, VerticalTextRunsUpFromTheBottom) {
  TFastGrid g;
  g.SetSize(1, 1);
  g.SetColWidth(1, 30);
  g.SetRowHeight(1, 200);
  TFastRange* r = g.EnsureRange({1, 1, 1, 1});
  g.SetText(r, "ВЕРТИКАЛЬ");
  g.ChangeRangeStyle(r, [](TFastStyle& s) { s.vertical = true; });
  const QImage img = Render(g, g.WholeGrid(), 100);
  QRect ink;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100 && x > 3 && x < 30 && y > 3 && y < 200) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GT(ink.height(), 3 * ink.width());  // turned: taller than wide
  EXPECT_GT(ink.bottom(), 180);              // starts at the bottom
  EXPECT_GT(ink.top(), 40);                  // and does not reach the top
}

TEST(CellPainter, PageBreaksAreRedLinesOnTheScreenOnly) {
  TFastGrid g;
  g.SetSize(2, 4);
  g.SetRowPageBreak(3, pbManualSection);
  const QRect line = Px(100, 4, 48 - 2, 100, 3);
  EXPECT_GT(ColorShare(Render(g, g.WholeGrid(), 100), line, Qt::red, 60), 0.1);
  TCellPaintOptions paper;
  paper.screenMarks = false;
  EXPECT_EQ(ColorShare(RenderCellRange(g, g.WholeGrid(), paper, 2), line, Qt::red, 60), 0.0);
}

TEST(CellPainter, TextThatDoesNotFitEndsWithAnEllipsis) {
  const QFont font(QStringLiteral("Times New Roman"), 10);
  const QFontMetrics fm(font);
  const int line = fm.boundingRect(0, 0, 1000, 1000, Qt::TextWordWrap, QStringLiteral("Ж")).height();
  const QString longName = QStringLiteral("Фондовооруженность, тыс. руб. на одного работника (стр. 02 / стр. 01)");
  struct Case {
    const char* what;
    QString text;
    QSize box;
    bool wrap;
    int lines;  // lines shown; 0: the text comes back as it is
  } cases[] = {
      {"fits", QStringLiteral("Код строки"), {200, line}, true, 0},
      {"wrapped, one line of room", longName, {316, line + 4}, true, 1},
      {"wrapped, two lines of room", longName, {150, 2 * line + 2}, true, 2},
      {"line breaks of its own", QStringLiteral("Первая\nВторая\nТретья"), {200, line}, true, 1},
      {"one line, too long", longName, {120, line}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = ElidedCellText(c.text, font, c.box, c.wrap);
    if (c.lines == 0) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(shown.count(QLatin1Char('\n')), c.lines - 1) << shown.toStdString();
    EXPECT_LE(fm.boundingRect(0, 0, c.box.width(), 1 << 20, Qt::TextWordWrap, shown).height(), c.box.height());
    EXPECT_LE(fm.boundingRect(0, 0, c.box.width(), 1 << 20, Qt::TextWordWrap, shown).width(), c.box.width());
    // What is shown is the start of the text.
    QString plain = shown;
    plain.chop(1);
    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString original = c.text;
    original.replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_TRUE(original.startsWith(plain.trimmed())) << shown.toStdString();
  }
}

TEST(CellPainter, ClippedWrappedTextOfTheDemoFormEndsOnScreenWhereItsLineEnds) {
  // F3's "Фондовооруженность…" wraps to two lines in a row of one: the
  // screen shows the first, ending with an ellipsis; without the ellipsis
  // the top of the second line shows cut off at the cell's bottom.
  auto grid = testing::LoadRepGrid(testing::ExamplePath("forms/F3.vrk"), wmWork);
  TGridCell cell{0, 0};
  for (int row = 1; row <= grid->MaxRow() && cell.row == 0; ++row) {
    const TFastRange* r = grid->RangeAt(1, row);
    if (r && grid->CellLook(*r).text.rfind("Фондовооруженность", 0) == 0) cell = {1, row};
  }
  ASSERT_NE(cell.row, 0);
  const int width = grid->ColWidth(cell.col), height = grid->RowHeight(cell.row);
  TCellPaintOptions screen;
  screen.selection = false;
  TCellPaintOptions cut = screen;
  cut.ellipsis = false;
  const TGridRect one{cell.col, cell.row, cell.col, cell.row};
  const QRect inside = Px(100, 2, 0, width - 4, height - 1);  // between the border lines
  // Bands of rows with ink, one per line of text seen.
  auto textBands = [&](const QImage& img) {
    int bands = 0;
    bool inked = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      const bool ink = DarkPixels(img, QRect(inside.left(), y, inside.width(), 1)) > 0;
      if (ink && !inked) ++bands;
      inked = ink;
    }
    return bands;
  };
  EXPECT_EQ(textBands(RenderCellRange(*grid, one, screen, 2)), 1);
  EXPECT_EQ(textBands(RenderCellRange(*grid, one, cut, 2)), 2);
}

TEST(CellPainter, ViewAreaKeepsHeaderBandsAndSkipsHiddenRows) {
  TFastGrid g;
  g.SetSize(2, 200);
  g.SetRowHeaderLevel(1, 1);
  g.SetRowVisible(60, "0");
  TFastGridViewSource source(g);
  TFastView view(source);
  view.SetMargins(30, 20, 0, 0);
  view.SetClientWidth(200);
  view.SetClientHeight(20 + 24 * 5);
  view.SetTrackHeaders(true);
  view.ScrollToRow(58);
  const TCellArea area = ViewArea(view);
  ASSERT_FALSE(area.rows.empty());
  EXPECT_EQ(area.rows.front().index, 1);
  EXPECT_TRUE(area.rows.front().band);
  EXPECT_EQ(area.rows.front().offset, 0);  // the header margin is not part of the area
  for (const auto& r : area.rows) EXPECT_NE(r.index, 60);
  EXPECT_EQ(area.cols.front().offset, 0);
}

TEST(CellPainter, AbsurdTemplatePaintsWithoutFailing) {
  for (TWorkMode mode : {wmDesign, wmWork, wmReferences}) {
    auto grid = testing::LoadRepGrid(testing::FixturePath("absurd.vrk"), mode);
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintCellRange(p, *grid, grid->WholeGrid(), QPointF(1, 1), TCellPaintOptions{});
    TCellPaintOptions paper;
    paper.paper = true;
    paper.screenMarks = false;
    paper.zoom = 1000;
    PaintCellRange(p, *grid, {-5, -5, 1 << 30, 1 << 30}, QPointF(-1e6, 1e6), paper);
    p.end();
    EXPECT_FALSE(img.isNull());
  }
}

}  // namespace
}  // namespace vexa
