#pragma once
// The usage lines of the command line's export command. A header of its own,
// text only, so that the batch command line can show them without linking
// the Excel writers.

namespace vexa {

inline constexpr const char* kExcelExportUsage =
    "  export TEMPLATE [DATA]... -o OUT.xls|OUT.xlsx [--sheet NAME] [--colours]\n"
    "                 export a form: the template with its data files read\n"
    "                 in, as one sheet (NAME, by default the form id) of an\n"
    "                 Excel 97-2003 (.xls) or Excel (.xlsx) workbook; --colours\n"
    "                 keeps the cells' own fills. Exit status: 0, 1 when the\n"
    "                 export fails (OUT is then untouched), 2 on a usage error.\n";

}  // namespace vexa
