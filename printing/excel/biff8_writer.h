#pragma once
// The Excel 97-2003 workbook: a BIFF8 record stream named "Workbook" inside
// an OLE compound file. The book is checked against the format's limits
// before anything is written: at most 65,536 rows and 256 columns a sheet,
// 4,000 cell formats and 507 distinct fonts a workbook; beyond them the
// export fails with EExcelError and no file is created. Cell texts were cut
// to 32,767 characters by the walk.

#include <string>

#include "printing/excel/biff8_stream.h"
#include "printing/excel/excel_book.h"

namespace vexa {

inline constexpr uint32_t kXlsMaxRows = 65536;
inline constexpr uint32_t kXlsMaxCols = 256;
inline constexpr size_t kXlsMaxFormats = 4000;
inline constexpr size_t kXlsMaxFonts = 507;

// Throws EExcelError when the book exceeds the format's limits.
void CheckXlsLimits(const TExcelBook& book);

// The "Workbook" stream, in order, into `sink` (the limits are checked
// first).
void WriteXlsWorkbookStream(const TExcelBook& book, const biff8::TSink& sink);

// The whole .xls file, written safely (temporary file, fsync, rename). The
// target is untouched when anything fails; the error is EExcelError.
void WriteXlsWorkbook(const TExcelBook& book, const std::string& path);

}  // namespace vexa
