// vexa: the command line of the report workstation. Batch work on the same
// core as the windows, for servers and machines without a display.
//
// This program holds the commands that need no Qt (the batch commands and
// the Excel export), so that checking one report on arrival, or a thousand
// of them in worker processes, does not pay for loading Qt each time. The
// script host and printing live in the program vexa-qt beside it, which is
// started in this one's place for them.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifdef VEXA_HAVE_EXCEL
#include "printing/excel/excel_export_command.h"
#endif
#ifdef VEXA_HAVE_BATCH
#include "tools/batch/commands.h"
#endif
#include "tools/cli_help.h"
#include "vexa_version.h"

namespace {

// Replaces this process by vexa-qt with the same arguments.
int RunInQtProgram(char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string companion = (self.parent_path() / "vexa-qt").string();
  if (!ec) execv(companion.c_str(), argv);
  std::fprintf(stderr, "vexa: %s: cannot start %s: %s\n", argv[1], companion.c_str(),
               ec ? ec.message().c_str() : std::strerror(errno));
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    vexa::PrintHelp(stderr);
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h") {
    vexa::PrintHelp(stdout);
    return 0;
  }
  if (cmd == "--version" || cmd == "-V") {
    std::printf("vexa %s\n", VEXA_VERSION);
    return 0;
  }
  if (cmd == "script" || cmd == "print") return RunInQtProgram(argv);
#ifdef VEXA_HAVE_BATCH
  if (vexa::batch::IsBatchCommand(cmd)) return vexa::batch::RunBatchCommand(argc, argv);
#endif
#ifdef VEXA_HAVE_EXCEL
  if (cmd == "export") return vexa::RunExcelExportCommand({argv + 2, argv + argc}, std::cout, std::cerr);
#endif
  std::fprintf(stderr, "vexa: unknown command or option '%s'\nTry 'vexa --help'.\n", cmd.c_str());
  return 2;
}
