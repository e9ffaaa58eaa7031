/*
 * Writes the command line's overall help to `out`. A fixed head describes the script command,
 * followed by the usage texts of the batch, Excel-export and print commands, each compiled in only
 * when its build macro is defined, and then the script options and the common options.
 */
#include "tools/cli_help.h"

#ifdef VEXA_HAVE_EXCEL
#include "printing/excel/excel_usage.h"
#endif
#ifdef VEXA_HAVE_PAGES
#include "printing/pages/print_usage.h"
#endif
#ifdef VEXA_HAVE_BATCH
#include "tools/batch/commands.h"
#endif

namespace vexa {

void PrintHelp(FILE* out) {
  std::fprintf(out,
               "Usage: vexa [OPTION]... COMMAND [ARGUMENT]...\n"
               "Headless tools of the report preparation workstation.\n"
               "\n"
               "Commands:\n"
               "  script [SCRIPT-OPTION]... FILE.js [ARG]...\n"
               "                 run a JavaScript file; createObject(name) creates the\n"
               "                 program's objects, print(...) writes a line, the global\n"
               "                 'arguments' holds the ARGs, exit(status) ends the script.\n"
               "                 Exit status: 0, or the status given to exit(); 1 when the\n"
               "                 script throws; 2 when FILE.js cannot be read.\n");
#ifdef VEXA_HAVE_BATCH
  // Without VEXA_HAVE_BATCH, the batch commands leave no trace in the help.
  std::fputs(vexa::batch::BatchUsage(), out);
#endif
#ifdef VEXA_HAVE_EXCEL
  // Without VEXA_HAVE_EXCEL, the Excel export leaves no trace in the help.
  std::fputs(vexa::kExcelExportUsage, out);
#endif
#ifdef VEXA_HAVE_PAGES
  // Without VEXA_HAVE_PAGES, the print command leaves no trace in the help.
  std::fputs(vexa::kPrintCommandUsage, out);
#endif
  // Printed last, so the script options and the common options close the help whichever parts are
  // built in.
  std::fprintf(out,
               "\n"
               "Script options (nobody answers questions in a script run: message boxes\n"
               "take their default button and dialogs are cancelled unless answered here;\n"
               "the questions are written to standard error):\n"
               "  --answer=WORD  answer the next message box with WORD: ok, cancel, abort,\n"
               "                 retry, ignore, yes or no (repeat for later boxes)\n"
               "  --select=PATH  answer the next file or folder dialog with PATH; an empty\n"
               "                 PATH cancels it (repeat for later dialogs)\n"
               "  --cancel-progress-after=N\n"
               "                 press cancel in progress dialogs after N updates\n"
               "\n"
               "Options:\n"
               "  -h, --help     show this help and exit\n"
               "  -V, --version  show the version and exit\n");
}

}  // namespace vexa
