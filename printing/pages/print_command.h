#pragma once
// The command line's printing: forms with their data into one PDF, through
// the page engine, without any window.
//
//   print --pdf OUT.pdf TEMPLATE [DATA]... [options]
//   print --pdf OUT.pdf --task TEXT [--task TEXT]... [options]
//   print --pdf OUT.pdf --pages
//
// A task text is TEMPLATE[,DATA...][,X][,R] as the printing object builds
// it. Options: --margins L,T,R,B (millimetres), --mirror, --numbers POS
// (none, top-left, top-center, top-right, bottom-left, bottom-center,
// bottom-right; default bottom-right), --no-first-number, --first-page N,
// --reverse and --hide-empty (for TEMPLATE [DATA]...), --paper WxH (mm).
// --pages writes the pages the printing object prepared in the user's
// pages folder (DefaultPagesFolder) instead: what a script's print made.
// Exit status: 0 written; 1 nothing printed or the file cannot be written
// (OUT untouched); 2 a usage error. What the pass skipped is written to
// `err` either way.

#include <ostream>
#include <string>
#include <vector>

namespace vexa {

// `args` are the words after the command's name. Needs a QGuiApplication
// (fonts); RunPrintCommandMain makes one on the offscreen platform.
int RunPrintCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunPrintCommandMain(int argc, char** argv);

}  // namespace vexa
