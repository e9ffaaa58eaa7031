// vexa-excel: the command line's export, started by vexa in its own place
// (same arguments, so argv[1] is "export"). A program of its own because
// the Excel writers bring libraries the batch commands should not load.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "printing/excel/excel_export_command.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "export") {
    std::fprintf(stderr, "vexa-excel: run as 'vexa export ...'\n");
    return 2;
  }
  return vexa::RunExcelExportCommand({argv + 2, argv + argc}, std::cout, std::cerr);
}
