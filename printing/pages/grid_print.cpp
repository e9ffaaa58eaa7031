/*
 * Draws a grid onto printed pages for the page engine, and turns report task texts into print jobs
 * over a report grid. BeginPrint fixes the cell area and resets a cursor kept in the options
 * object: top row, horizontal page, slice bottom, first-page gap and scanned headings. Each
 * PrintPage call takes one vertical slice of rows that fits the page, cuts the area's columns into
 * horizontal pages and paints one of them. It moves on to the next slice only after the last
 * horizontal page. EndPrint clears the grid's printing flag and drops any options BeginPrint made.
 */
#include "printing/pages/grid_print.h"

#include <QPainter>
#include <algorithm>
#include <stdexcept>

#include "base/fs_util.h"
#include "base/utf8.h"
#include "editor/ui/cell_painter.h"
#include "editor/ui/qt_metrics.h"

namespace vexa {
namespace {

// True when a range leaves a mark on paper: a non-default background, any non-zero border byte, or
// text that is not blank after trimming.
bool RangeShowsSomething(const TFastGrid& grid, const TFastRange& r) {
  const TFastStyle& s = r.Style();
  if (s.bg_color != clDefault) return true;
  for (uint8_t b : s.border)
    if (b != 0) return true;
  return !Trim(grid.CellLook(r).text).empty();
}

// Unprinted rows count as zero height and negative heights are clamped to zero, so callers can
// test for zero to skip a row.
int PrintedHeight(const TFastGrid& grid, int row) {
  return grid.IsRowPrinted(row) ? std::max(0, grid.RowHeight(row)) : 0;
}

}  // namespace

// Throws on a null pointer; grid_ can bind to *ownGrid_ here because ownGrid_ is declared, and so
// initialized, first.
TGridPrintObject::TGridPrintObject(std::unique_ptr<TFastGrid> grid)
    : ownGrid_(grid ? std::move(grid) : throw std::invalid_argument("TGridPrintObject: no grid")), grid_(*ownGrid_) {}

QSize TGridPrintObject::GetPageExtent() {
  int w = grid_.PageWidth(), h = grid_.PageHeight();
  const int ppi = grid_.PixelsPerInch() > 0 ? grid_.PixelsPerInch() : 96;
  // Missing sizes fall back to 180 x 277 mm in pixels (mm * ppi / 25.4); at 96 ppi, which is also
  // used when the grid reports none, the width is 180 * 960 / 254, about 680, and the height about
  // 1047.
  if (w <= 0) w = MulDiv(180, ppi * 10, 254);
  if (h <= 0) h = MulDiv(277, ppi * 10, 254);
  return {w, h};
}

TPrintOptions* TGridPrintObject::BeginPrint(TPrintOptions* options, int firstOffset) {
  TPrintOptions* c = options;
  // Options made here are owned until EndPrint resets own_, so the returned context must not
  // outlive EndPrint.
  if (!c) {
    own_ = std::make_unique<TInternalPrintOptions>();
    c = own_.get();
  }
  // With no ranges at all, right and bottom stay 0, so the first PrintPage returns false and no
  // page is printed.
  TGridRect area{1, 1, 0, 0};
  if (c->HasRange()) {
    area = c->PrintRange.Normalized();
    area.right = std::min(area.right, grid_.MaxCol());
    area.bottom = std::min(area.bottom, grid_.MaxRow());
  } else {
    // From (1,1) to the last row holding a range and the rightmost edge of
    // a range that shows anything on paper.
    grid_.ForEachRange([&](TFastRange& r) {
      // Every range pushes the bottom down, but only visible ranges widen the area, so blank
      // ranges on the right add no columns.
      area.bottom = std::max(area.bottom, r.rect.bottom);
      if (RangeShowsSomething(grid_, r)) area.right = std::max(area.right, r.rect.right);
    });
  }
  c->Area = area;
  c->TopRow = area.top;
  c->HorzPage = 0;
  c->SliceBottom = 0;
  // The space an earlier task used on the first page is left free above
  // the grid (the grid is not changed for it).
  c->Gap = std::max(0, firstOffset);
  c->HeadingRows.clear();
  // Headings are scanned from the area's top row on; rows above it never count.
  c->ScannedRow = area.top - 1;
  // Cleared again in EndPrint, so each BeginPrint needs a matching EndPrint.
  grid_.SetPrinting(true);
  return c;
}

void TGridPrintObject::ScanHeadings(TPrintOptions& c, int row) {
  // Starts after the last row an earlier call scanned, so the heading list grows as TopRow moves
  // down without rescanning from the start.
  for (int r = std::max(c.ScannedRow + 1, 1); r <= row && r <= grid_.MaxRow(); ++r) {
    // A section ending at row r-1 drops the headings gathered so far.
    if (r > 1 && grid_.EndsSection(r - 1)) c.HeadingRows.clear();
    // `row` is not added, because it prints in the body; ScannedRow stops at row-1, so a later
    // call revisits it and can add it for the pages after.
    if (r < row && grid_.IsRepeatedHeaderRow(r)) c.HeadingRows.push_back(r);
  }
  c.ScannedRow = std::max(c.ScannedRow, row - 1);
}

bool TGridPrintObject::PrintPage(int /*pageNo*/, QPainter& canvas, TPrintOptions* context, int& usedHeight) {
  if (!context) throw std::logic_error("PrintPage without BeginPrint");
  TPrintOptions& c = *context;
  const QSize ext = GetPageExtent();
  // Skip rows that print nothing, so that a tail of hidden rows gives no
  // empty page.
  if (c.HorzPage == 0) {
    while (c.TopRow <= c.Area.bottom && PrintedHeight(grid_, c.TopRow) == 0) ++c.TopRow;
  }
  // No rows left, or an area with no columns, ends the task without a page.
  if (c.TopRow > c.Area.bottom || c.Area.right < c.Area.left) return false;
  ScanHeadings(c, c.TopRow);

  int headingHeight = 0;
  std::vector<int> headings;
  for (int r : c.HeadingRows) {
    const int h = PrintedHeight(grid_, r);
    // Headings of zero height take no space and no place in the layout.
    if (h > 0) {
      headings.push_back(r);
      headingHeight += h;
    }
  }
  // The first-page gap shifts only the first horizontal page of a slice.
  const int gap = c.HorzPage == 0 ? c.Gap : 0;

  // The rows of this slice: fixed on its first horizontal page.
  if (c.HorzPage == 0) {
    // Example: a 1000-pixel page with no gap and 60 pixels of headings leaves 940, enough for 47
    // rows of 20.
    const int available = ext.height() - c.Gap - headingHeight;
    int used = 0, last = c.TopRow - 1;
    for (int r = c.TopRow; r <= c.Area.bottom; ++r) {
      const int h = PrintedHeight(grid_, r);
      // Zero-height rows join the slice for free, so hidden rows at its end start no new slice.
      if (h == 0) {
        last = r;
        continue;
      }
      const int kind = grid_.Row(r).page_break;
      // A manual break ends the slice before its row unless nothing is placed yet, so every slice
      // has at least one row.
      if (used > 0 && (kind == pbManual || kind == pbManualSection)) break;
      // A merged block stays on one page.
      int bottom = r;
      for (const TFastRange* q : grid_.Row(r).ranges)
        if (q->rect.top == r) bottom = std::max(bottom, std::min(q->rect.bottom, c.Area.bottom));
      int block = 0;
      for (int k = r; k <= bottom; ++k) block += PrintedHeight(grid_, k);
      // A block taller than the page is still taken when the slice is empty, so printing always
      // advances.
      if (used > 0 && used + block > available) break;
      used += block;
      last = bottom;
      r = bottom;
    }
    c.SliceBottom = std::max(last, c.TopRow);
  }

  // Horizontal pages over the area's columns; the level columns of the top
  // row come again at the start of every page after the first.
  const TFastRow& top = grid_.Row(c.TopRow);
  std::vector<int> levelCols;
  int levelWidth = 0;
  // A level_left below 1 fails the loop test at once and gives no level columns.
  for (int col = top.level_left; col >= 1 && col <= top.level_right && col <= grid_.MaxCol(); ++col) {
    if (grid_.ColWidth(col) <= 0) continue;
    levelCols.push_back(col);
    levelWidth += grid_.ColWidth(col);
  }
  std::vector<std::vector<int>> pages(1);
  int sum = 0;
  for (int col = c.Area.left; col <= c.Area.right; ++col) {
    const int w = grid_.ColWidth(col);
    if (w <= 0) continue;
    // Greedy packing: a non-empty page overflows into a new one, up to 100 pages, after which
    // columns pile onto the last. Example: width 680, columns of 300: columns 1 and 2 fill page 0,
    // column 3 opens page 1.
    if (sum + w > ext.width() && sum > 0 && pages.size() < 100) {
      pages.emplace_back();
      sum = 0;
      for (int lc : levelCols) {
        // With level column 1 in that example, page 1 holds columns 1 and 3, and column 4
        // overflows into page 2.
        if (lc < col) {
          pages.back().push_back(lc);
          sum += grid_.ColWidth(lc);
        }
      }
    }
    pages.back().push_back(col);
    sum += w;
  }
  const int hpage = std::min<int>(c.HorzPage, static_cast<int>(pages.size()) - 1);

  TCellArea area;
  int x = 0;
  for (int col : pages[hpage]) {
    const int w = grid_.ColWidth(col);
    area.cols.push_back({col, x, w, w, false});
    x += w;
  }
  int y = gap;
  auto addRow = [&](int r) {
    const int h = PrintedHeight(grid_, r);
    if (h <= 0) return;
    area.rows.push_back({r, y, h, h, false});
    y += h;
  };
  for (int r : headings) addRow(r);
  for (int r = c.TopRow; r <= c.SliceBottom; ++r) addRow(r);

  TCellPaintOptions paper;
  paper.selection = false;
  paper.screenMarks = false;
  paper.gridLines = false;
  paper.paper = true;
  PaintCells(canvas, grid_, area, QPointF(0, 0), paper);
  usedHeight = std::max(y, 1);

  // After the last horizontal page the cursor moves past the slice and the first-page gap is
  // spent.
  if (++c.HorzPage >= static_cast<int>(pages.size())) {
    c.HorzPage = 0;
    c.Gap = 0;
    c.TopRow = c.SliceBottom + 1;
  }
  return true;
}

void TGridPrintObject::EndPrint(TPrintOptions* /*context*/) {
  grid_.SetPrinting(false);
  own_.reset();
}

// ---- the report grid's tasks

TRepGridTaskProvider::TRepGridTaskProvider(const IScreenMetrics* screen)
    : grid_(screen), printer_(std::make_shared<TGridPrintObject>(grid_)) {}

std::shared_ptr<IPrintingObject> TRepGridTaskProvider::MakeTask(const std::string& taskName, TPrintOptions* options,
                                                                std::vector<std::string>& messages) {
  // Cleared for every task, so a range does not carry over to the next.
  if (options) options->PrintRange = {0, 0, 0, 0};
  std::vector<std::string> items;
  // Example: "F1.vrk, d1.xml ,X" yields "F1.vrk", "d1.xml" and "X".
  for (std::string_view item : SplitView(taskName, ',')) items.push_back(Trim(item));
  if (items.empty() || items[0].empty()) throw std::runtime_error("не указан шаблон формы");
  if (!FileExists(items[0])) throw std::runtime_error("шаблон формы не найден: " + items[0]);
  for (size_t i = 1; i < items.size(); ++i) {
    // Flags and empty items are not data files; a missing data file only adds a message.
    if (items[i] == "R" || items[i] == "X" || items[i].empty()) continue;
    if (!FileExists(items[i])) messages.push_back("Файл данных не найден: " + items[i]);
  }
  // Runs even for a name without a comma, so the template is loaded before nullptr is returned.
  grid_.PreparePrintTask(taskName);
  // Row heights of autosize cells, measured with the fonts the painter uses.
  TQtTextMetrics metrics(grid_.PixelsPerInch());
  grid_.RecomputeAutoHeights(metrics);
  if (taskName.find(',') == std::string::npos) return nullptr;
  // Every printing task gets the same printer_, drawing the provider's grid as just prepared.
  return printer_;
}

void PrintGrid(TFastPrinting& engine, const TFastGrid& grid, const TGridRect* range) {
  PrintGrid(engine, grid.Clone(), range);
}

void PrintGrid(TFastPrinting& engine, std::unique_ptr<TFastGrid> grid, const TGridRect* range) {
  std::unique_ptr<TPrintOptions> options;
  // Without a range no options are passed, and BeginPrint covers (1,1) to the last used cell.
  if (range) {
    options = std::make_unique<TInternalPrintOptions>();
    options->PrintRange = range->Normalized();
  }
  engine.PrintObject(std::make_shared<TGridPrintObject>(std::move(grid)), 0, std::move(options));
}

void PrintReportTasks(TFastPrinting& engine, const std::vector<TReportPrintTask>& tasks) {
  engine.Stop();
  if (!engine.TaskProvider()) engine.SetTaskProvider(std::make_shared<TRepGridTaskProvider>());
  engine.ClearTasks();
  for (const TReportPrintTask& t : tasks) {
    std::string data;
    for (const std::string& d : t.dataFiles) data += (data.empty() ? "" : ",") + d;
    std::string name = MakeTaskName(t.formFile, data, t.reverse, t.hideEmpty);
    // A form without data and flags is still printed (the bare name prints nothing).
    if (name.find(',') == std::string::npos) name += ",";
    engine.AddTask(name, t.startPage, t.taskType, t.pageBreak);
  }
  engine.Print();
}

std::string MakeTaskName(const std::string& formFile, const std::string& data, bool reverse, bool hideEmpty) {
  std::string name = formFile;
  // Order is template, data, X, R: "f.xml" with "d1.xml" and both flags gives "f.xml,d1.xml,X,R".
  if (!data.empty()) name += "," + data;
  if (hideEmpty) name += ",X";
  if (reverse) name += ",R";
  return name;
}

}  // namespace vexa
