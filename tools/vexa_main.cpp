// vexa: the command line of the report workstation. Batch work on the same
// core as the windows, for servers and machines without a display.

#include <cstdio>
#include <cstring>
#include <string>

#include "vexa_version.h"

namespace {

void PrintHelp(FILE* out) {
  std::fprintf(out,
               "Usage: vexa [OPTION]... COMMAND [ARGUMENT]...\n"
               "Headless tools of the report preparation workstation.\n"
               "\n"
               "Options:\n"
               "  -h, --help     show this help and exit\n"
               "  -V, --version  show the version and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h") {
    PrintHelp(stdout);
    return 0;
  }
  if (cmd == "--version" || cmd == "-V") {
    std::printf("vexa %s\n", VEXA_VERSION);
    return 0;
  }
  std::fprintf(stderr, "vexa: unknown command or option '%s'\nTry 'vexa --help'.\n", cmd.c_str());
  return 2;
}
