#pragma once
// The Office Open XML workbook (.xlsx) of an export, written through
// libxlsxwriter from the same book as the .xls file. Limits: 1,048,576 rows
// and 16,384 columns a sheet; beyond them the export fails with EExcelError
// and no file is created.
//
// Where the formats differ: the .xlsx file has no default column width of
// its own here (the library offers none), so every column of the grid gets
// its width, default ones included; the inner cells of a merged area carry
// the area's format (the library fills them when it merges).

#include <string>

#include "printing/excel/excel_book.h"

namespace vexa {

inline constexpr uint32_t kXlsxMaxRows = 1048576;
inline constexpr uint32_t kXlsxMaxCols = 16384;

// Written safely (temporary file in the same folder, fsync, rename); the
// target is untouched when anything fails.
void WriteXlsxWorkbook(const TExcelBook& book, const std::string& path);

}  // namespace vexa
