#pragma once
// Excel export of a grid: the contents and look of a grid (a plain grid or a
// report grid) become one sheet of a workbook. A workbook may collect several
// sheets over several calls; the call that finishes writes them all, in call
// order, into one file: an Excel 97-2003 workbook (.xls) or, for a name
// ending in ".xlsx", an Office Open XML workbook.
//
// What a sheet holds: the columns whose size differs from the grid's default
// (hidden ones with width 0 and hidden) and every row with its height and
// hidden mark; one cell format per distinct style of the grid, in order of
// first use; the cells of every range at its anchor, and blank cells of the
// same format along the outline of merged ranges so that their borders show;
// the merged areas. Report cells of the number types (integer, float1,
// float2, float4, float6, float3) are numbers (an empty value is 0); every
// other cell is the text it shows, with CR LF line ends as single LFs.
//
// Threads: one thread at a time (the report window's, or the command line).
// Failure: EExcelError (or the grid's own exception) reaches the caller; see
// ExportGrid for what stays pending.

#include <memory>
#include <string>
#include <string_view>

#include "editor/model/fastgrids.h"
#include "printing/excel/excel_book.h"

namespace vexa {

enum class TExcelFileFormat {
  ByExtension,  // ".xlsx" (any case) gives Xlsx, any other name Xls
  Xls,
  Xlsx
};

// The export walk: adds one sheet named `sheetName` (mended, see
// MendSheetName) for `grid` to `book`, with its formats. `colours` keeps the
// fills of cells that have one of their own. A report grid exports what it
// shows in its current work mode. When the walk fails the book is left as it
// was before the call.
TExcelSheet& AddGridSheet(TExcelBook& book, const TFastGrid& grid, std::string_view sheetName, bool colours);

// The cell format of a grid style (a report style adds its number format).
TExcelCellFormat ExcelCellFormat(const TFastStyle& style, bool colours);

// The palette position of a colour (0x00BBGGRR as the grid stores it, system
// colours included as they are): the last entry of the palette equal to it,
// or 0 when none is.
uint8_t PalettePosition(int32_t gridColor);
// A grid colour as 0xRRGGBB, system colours translated to their usual
// values.
uint32_t GridColorToRgb(int32_t gridColor);

// Writes the book safely to `path` (temporary file in the same folder,
// fsync, rename). Throws EExcelError for a book beyond the format's limits or
// a target that cannot be written; the target is then untouched.
void WriteExcelWorkbook(const TExcelBook& book, const std::string& path,
                        TExcelFileFormat format = TExcelFileFormat::ByExtension);

// The exporter a report window owns (and the report object's batch export).
class TFastGridExcel {
 public:
  // The grid exported when a call names none. Not owned: the owner clears it
  // before the grid goes away.
  const TFastGrid* Grid = nullptr;
  TExcelFileFormat Format = TExcelFileFormat::ByExtension;

  // Adds a sheet for `grid` (null: `Grid`) to the pending workbook, creating
  // it on the first call. With `finish` the workbook is written to
  // `fileName` and nothing stays pending. A failing call adds no sheet; when
  // it was to finish, the whole pending workbook is dropped and no file is
  // written. Throws EExcelError when there is no grid.
  void ExportGrid(const std::string& fileName, const std::string& sheetName, const TFastGrid* grid, bool finish,
                  bool colours);

  bool Pending() const { return book_ != nullptr; }
  // The workbook being collected (null between workbooks).
  const TExcelBook* PendingBook() const { return book_.get(); }
  // Drops a pending workbook without writing it.
  void DropPending() { book_.reset(); }

 private:
  std::unique_ptr<TExcelBook> book_;
};

}  // namespace vexa
