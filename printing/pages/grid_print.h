#pragma once
// The grid's printing side: a TFastGrid drawn page by page for the page
// engine with the one cell painter of the screen (editor/ui/cell_painter.h),
// and the report grid's print tasks.
//
// Pages follow the grid's pagination: rows are added while they fit the page
// height, a page ends before a row with a break, a merged block stays on one
// page, the heading rows in force are repeated at the top of every page, and
// columns are cut into horizontal pages (the row's level columns repeated on
// each). The logical page is the grid's page size in grid pixels.
//
// Threads: the thread that prints (the engine's worker); the grid must not
// be touched elsewhere while a task runs. A grid someone edits is therefore
// never printed itself: PrintGrid hands the engine a copy (TFastGrid::Clone).

#include <memory>
#include <string>
#include <vector>

#include "editor/reportgrid/fastrepgrids.h"
#include "printing/pages/fastprinting.h"

namespace vexa {

// The options a grid makes for itself when a run hands it none.
class TInternalPrintOptions : public TPrintOptions {};

class TGridPrintObject : public IPrintingObject {
 public:
  // A grid the caller keeps and touches only while no pass runs (a task
  // provider's own grid, used by the worker alone).
  explicit TGridPrintObject(TFastGrid& grid) : grid_(grid) {}
  // A grid the object owns (not null): nobody else can reach it.
  explicit TGridPrintObject(std::unique_ptr<TFastGrid> grid);
  // (page width, page height) of the grid; the template's defaults (180 x
  // 277 mm) when it has none.
  QSize GetPageExtent() override;
  TPrintOptions* BeginPrint(TPrintOptions* options, int firstOffset) override;
  bool PrintPage(int pageNo, QPainter& canvas, TPrintOptions* context, int& usedHeight) override;
  void EndPrint(TPrintOptions* context) override;

  TFastGrid& Grid() { return grid_; }

 private:
  // Heading rows in force before `row` (kept in the context, scanned once).
  void ScanHeadings(TPrintOptions& c, int row);
  std::unique_ptr<TFastGrid> ownGrid_;
  TFastGrid& grid_;
  std::unique_ptr<TInternalPrintOptions> own_;
};

// The report grid as task provider: a task text
//   TEMPLATE[,DATA...][,X][,R]
// loads the template, reads the data files that exist (reversed with "R"),
// hides empty parts with "X", and prints the grid. A name without "," loads
// the template and prints nothing. The grid is owned (never shown).
class TRepGridTaskProvider : public IPreparePrintTasks {
 public:
  explicit TRepGridTaskProvider(const IScreenMetrics* screen = nullptr);
  std::shared_ptr<IPrintingObject> MakeTask(const std::string& taskName, TPrintOptions* options,
                                            std::vector<std::string>& messages) override;
  TFastRepGrid& Grid() { return grid_; }

 private:
  TFastRepGrid grid_;
  std::shared_ptr<TGridPrintObject> printer_;
};

// ---- what the report window prints

// Prints `grid` (the cells of `range`, or from (1,1) to its last used cell)
// through `engine` as its one task; the preview opens when the engine shows
// previews. The engine's worker draws a copy taken here, so the pages show
// the grid as it is now and the caller may go on editing it at once.
void PrintGrid(TFastPrinting& engine, const TFastGrid& grid, const TGridRect* range = nullptr);
// The same for a grid handed over (not null), printed without a copy: for a
// caller that made a grid only to print it.
void PrintGrid(TFastPrinting& engine, std::unique_ptr<TFastGrid> grid, const TGridRect* range = nullptr);

// A form with its data files as one task of the report grid.
struct TReportPrintTask {
  std::string formFile;
  std::vector<std::string> dataFiles;
  bool reverse = false, hideEmpty = false;
  int startPage = 0;       // 0: go on numbering
  bool pageBreak = true;
  int taskType = 0;
};
// Replaces the engine's tasks with `tasks` (the engine gets a report-grid
// task provider when it has none) and starts a pass.
void PrintReportTasks(TFastPrinting& engine, const std::vector<TReportPrintTask>& tasks);

// The task text of a form with data (a template, its data files, and the
// hide-empty and reverse flags).
std::string MakeTaskName(const std::string& formFile, const std::string& data, bool reverse, bool hideEmpty);

}  // namespace vexa
