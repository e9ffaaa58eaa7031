#pragma once
// The usage lines of the command line's print command. A header of its own,
// text only, so that the light command line can show them without linking
// the page engine.

namespace vexa {

inline constexpr const char* kPrintCommandUsage =
    "  print --pdf OUT.pdf TEMPLATE [DATA]... [PRINT-OPTION]...\n"
    "  print --pdf OUT.pdf --task TEXT [--task TEXT]... [PRINT-OPTION]...\n"
    "  print --pdf OUT.pdf --pages\n"
    "                 print forms with their data into one PDF file (no window\n"
    "                 needed); a task TEXT is TEMPLATE[,DATA...][,X][,R]. With\n"
    "                 --pages, the pages the last print of vexaPrinting left in\n"
    "                 the user's pages folder (a script's, under 'vexa script').\n"
    "                 Options: --margins L,T,R,B (mm, default 20,5,5,5),\n"
    "                 --mirror, --numbers none|top-left|top-center|top-right|\n"
    "                 bottom-left|bottom-center|bottom-right (default\n"
    "                 bottom-right), --no-first-number, --first-page N,\n"
    "                 --paper WxH (mm, default 210x297), --reverse, --hide-empty.\n"
    "                 Exit status: 0 written, 1 nothing printed or not written,\n"
    "                 2 usage error.\n";

}  // namespace vexa
