#pragma once
// The command line's export: a template with its data files into a workbook.
//
//   export TEMPLATE [DATA]... -o OUT.xls|OUT.xlsx [--sheet NAME] [--colours]
//
// The template is opened as a report form in work mode, the data files are
// read into it in order, and the form becomes the one sheet of OUT (named
// NAME, by default the template's default form id). The file's extension
// chooses the format. Exit status: 0 written; 1 the export failed (a file
// that cannot be read, a form beyond the format's limits, a target that
// cannot be written: the target is then untouched); 2 a usage error.

#include <ostream>
#include <string>
#include <vector>

namespace vexa {

// `args` are the words after the command's name.
int RunExcelExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vexa
