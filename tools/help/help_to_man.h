#pragma once
// Manual pages made from the help texts the programs print, so that the two
// cannot tell different stories: the build runs each program with --help and
// turns what it printed into a page (tools/help/CMakeLists.txt).
//
// The help texts share one shape, which is all this relies on:
//   - a heading is a line at the left margin that starts with one to three
//     words, the first capitalised and the others in lower case, and a ":"
//     or " (" ("Options:", "Usage: vexa check [OPTIONS]",
//     "Exit status: 0 done...", "Script options (nobody answers..."); what
//     follows it on the line is the section's first text;
//   - text at the left margin is running text, paragraphs are parted by
//     blank lines;
//   - indented lines (option lists, examples) are shown as they are.
// "Usage" becomes SYNOPSIS; left-margin text outside any other section
// (before the first heading, or right after the usage lines) the
// DESCRIPTION. No text is dropped.

#include <string>
#include <string_view>
#include <vector>

namespace vexa::help {

struct TManPage {
  std::string name;     // "vexa-check"
  std::string section;  // "1"
  std::string source;   // the page's foot, e.g. "vexa 0.1.0"
  std::string manual;   // the page's head, e.g. "Vexa report workstation"
  // The NAME line's description; empty: the description's first sentence.
  std::string summary;
  std::vector<std::string> seeAlso;  // "vexa(1)", ...
};

// The help of one command taken from an overall help that lists commands
// as "  COMMAND ARGS..." lines, each followed by lines indented deeper: a
// help of the common shape whose usage is "PROGRAM COMMAND ARGS..." (one
// line per usage line of the command) and whose text is the deeper lines.
// "" when the overall help has no such command.
std::string CommandHelp(std::string_view help, std::string_view command, std::string_view program);

// The part of `help` that starts with the left-margin line beginning with
// `start`, up to the next heading or the blank line after its indented
// lines. "" when there is none.
std::string HelpSection(std::string_view help, std::string_view start);

// Text for roff: "\" as "\e", "-" as "\-" (a minus, so that options copied
// from the page work), and "\&" before a "." or "'" that starts the line.
std::string RoffEscape(std::string_view line);

// The page, in the man macros.
std::string HelpToMan(std::string_view help, const TManPage& page);

}  // namespace vexa::help
