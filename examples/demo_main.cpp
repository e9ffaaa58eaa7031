// vexa-demo: the demo application's scenario without windows. Writes its
// files into the folder given (default: "demo-output" in the current
// folder) and prints what it did.

#include <cstdio>
#include <exception>
#include <string>

#include "base/program_files.h"
#include "examples/demo_scenario.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::printf("Usage: vexa-demo [OUTPUT_FOLDER]\n"
                "Runs the demo report of two companies: transfer, formulas, relations and\n"
                "consolidation. OUTPUT_FOLDER (default ./demo-output) is emptied first.\n");
    return 0;
  }
  std::filesystem::path output = argc > 1 ? argv[1] : "demo-output";
  try {
    vexa::demo::TDemoResult result =
        vexa::demo::RunDemo(vexa::ProgramFilesFolder(vexa::TProgramFiles::Demo),
                           std::filesystem::absolute(output).lexically_normal());
    std::fputs(vexa::demo::Summary(result).c_str(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexa-demo: %s\n", e.what());
    return 1;
  }
}
