// vexa-help-to-man: a build tool. Reads a program's help text on standard
// input and writes its manual page on standard output (help_to_man.h).
//
//   vexa-help-to-man --name NAME --section N --source TEXT --manual TEXT
//                    [--summary TEXT] [--command COMMAND --program PROGRAM]
//                    [--also START] [--see-also REF]...
//
// --command takes one command's part of an overall help (CommandHelp);
// --also appends the part that starts with START (HelpSection).

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/help/help_to_man.h"

int main(int argc, char** argv) {
  using namespace vexa::help;
  TManPage page;
  std::string command, program, also;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "vexa-help-to-man: %s needs a value\n", arg.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    if (arg == "--name") page.name = value;
    else if (arg == "--section") page.section = value;
    else if (arg == "--source") page.source = value;
    else if (arg == "--manual") page.manual = value;
    else if (arg == "--summary") page.summary = value;
    else if (arg == "--command") command = value;
    else if (arg == "--program") program = value;
    else if (arg == "--also") also = value;
    else if (arg == "--see-also") page.seeAlso.push_back(value);
    else {
      std::fprintf(stderr, "vexa-help-to-man: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (page.name.empty() || page.section.empty()) {
    std::fprintf(stderr, "vexa-help-to-man: --name and --section are required\n");
    return 2;
  }
  const std::string help((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::string text = help;
  if (!command.empty()) {
    text = CommandHelp(help, command, program);
    if (text.empty()) {
      std::fprintf(stderr, "vexa-help-to-man: the help names no command '%s'\n", command.c_str());
      return 1;
    }
  }
  if (!also.empty()) {
    const std::string part = HelpSection(help, also);
    if (part.empty()) {
      std::fprintf(stderr, "vexa-help-to-man: the help has no part starting with '%s'\n", also.c_str());
      return 1;
    }
    text += "\n" + part;
  }
  std::cout << HelpToMan(text, page);
  return std::cout.good() ? 0 : 1;
}
