// vexa: the command line of the report workstation. Batch work on the same
// core as the windows, for servers and machines without a display.
//
// This program holds the batch commands and loads only what they need, so
// that checking one report on arrival, or a thousand of them in worker
// processes, starts in a few milliseconds. The other commands live in
// helper programs (base/program_files.h), started in this one's place with
// the same arguments:
// the Excel export in vexa-excel (its writers bring their own libraries),
// the script host and printing in vexa-qt.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef VEXA_HAVE_BATCH
#include "tools/batch/commands.h"
#endif
#include "base/program_files.h"
#include "tools/cli_help.h"
#include "vexa_version.h"

namespace {

// Replaces this process by the program `name` among the program's helpers
// (beside it in a build, in lib/vexa when installed), with the same
// arguments.
int RunCompanion(const char* name, char** argv) {
  const std::string companion = vexa::ProgramFilesFolder(vexa::TProgramFiles::Helpers) + name;
  execv(companion.c_str(), argv);
  std::fprintf(stderr, "vexa: %s: cannot start %s: %s\n", argv[1], companion.c_str(), std::strerror(errno));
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
  if (cmd == "script" || cmd == "print") return RunCompanion("vexa-qt", argv);
#ifdef VEXA_HAVE_BATCH
  if (vexa::batch::IsBatchCommand(cmd)) return vexa::batch::RunBatchCommand(argc, argv);
#endif
#ifdef VEXA_HAVE_EXCEL
  if (cmd == "export") return RunCompanion("vexa-excel", argv);
#endif
  std::fprintf(stderr, "vexa: unknown command or option '%s'\nTry 'vexa --help'.\n", cmd.c_str());
  return 2;
}
