/*
 * Checks the help-to-manual conversion against fixed help texts. RoffEscape is checked on single
 * strings, HelpToMan on whole helps, either compared in full or searched for expected fragments,
 * and CommandHelp and HelpSection on cutting one command or one part out of an overall help.
 * kOverallHelp is shared by the last two tests, so changing it moves the expectations of both.
 */
#include "tools/help/help_to_man.h"

#include <gtest/gtest.h>

namespace vexa::help {
namespace {

// Each pair is input and expected escape. Hyphens become \- and backslashes become \e. A dot or
// apostrophe gets \& only at the very start, as "x.y 'z'" shows, since only there would roff read
// the line as a request. Empty stays empty, and non-ASCII letters pass unchanged while their
// hyphen is still escaped.
TEST(HelpToMan, RoffEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"--json", "\\-\\-json"},        {"a\\b \\", "a\\eb \\e"},   {".hidden", "\\&.hidden"},
      {"'quoted'", "\\&'quoted'"},     {"x.y 'z'", "x.y 'z'"},     {"", ""},
      {"Сервер - ok", "Сервер \\- ok"},
  };
  // The streamed input names the failing case in the test output.
  for (const auto& [in, out] : cases) EXPECT_EQ(RoffEscape(in), out) << in;
}

// A subcommand's help in the shape the option parser prints: every part
// lands in its section, running text is filled, lists keep their layout
// (less their common indent), and nothing is dropped.
TEST(HelpToMan, SubcommandHelpBecomesAPage) {
  // The list lines lose their common two-space indent but keep their alignment. The continuation
  // under --jobs goes from 30 blanks to 28, and --period from 16 to 14. The two blank lines before
  // "Example:" still just end the options part, and the example's trailing backslash comes out as
  // \e.
  const std::string help =
      "Runs relations files over a company's forms. The form ids are taken\n"
      "from the data files.\n"
      "\n"
      "Usage: vexa check [OPTIONS] [DATA...]\n"
      "\n"
      "Positionals:\n"
      "  DATA DATA ...               company folders\n"
      "\n"
      "Options:\n"
      "  -h,--help                   show this help and exit\n"
      "  -j,--jobs N:UINT in [1 - 1024]\n"
      "                              companies at once\n"
      "\n"
      "\n"
      "Example: carry values over\n"
      "  vexa transfer --from a \\\n"
      "                --period 31.03.2026\n"
      "\n"
      "Exit status: 0 clean, 1 errors,\n"
      "2 bad usage.\n";
  // The fields fill the .TH line in the order shown in the expected output (name upper-cased,
  // section, an empty date, source, manual). The summary is left empty, so NAME is taken from the
  // help's first sentence, lower-cased at its start and without its period. Each see-also entry
  // "x(n)" becomes ".BR x (n)", with a comma after all but the last.
  TManPage page{"vexa-check", "1", "vexa 0.1.0", "Vexa report workstation", "", {"vexa(1)", "vexa-calc(1)"}};
  // "Usage:" becomes SYNOPSIS in a no-fill block, and the text before it becomes DESCRIPTION.
  // "Positionals:" becomes ARGUMENTS, and the words after "Example:" or "Exit status:" on their
  // heading line become the first body line of that section.
  EXPECT_EQ(HelpToMan(help, page),
            ".TH \"VEXA\\-CHECK\" \"1\" \"\" \"vexa 0.1.0\" \"Vexa report workstation\"\n"
            ".SH NAME\n"
            "vexa\\-check \\- runs relations files over a company's forms\n"
            ".SH \"SYNOPSIS\"\n"
            ".nf\n"
            "vexa check [OPTIONS] [DATA...]\n"
            ".fi\n"
            ".SH \"DESCRIPTION\"\n"
            "Runs relations files over a company's forms. The form ids are taken\n"
            "from the data files.\n"
            ".SH \"ARGUMENTS\"\n"
            ".nf\n"
            "DATA DATA ...               company folders\n"
            ".fi\n"
            ".SH \"OPTIONS\"\n"
            ".nf\n"
            "\\-h,\\-\\-help                   show this help and exit\n"
            "\\-j,\\-\\-jobs N:UINT in [1 \\- 1024]\n"
            "                            companies at once\n"
            ".fi\n"
            ".SH \"EXAMPLES\"\n"
            "carry values over\n"
            ".PP\n"
            ".nf\n"
            "vexa transfer \\-\\-from a \\e\n"
            "              \\-\\-period 31.03.2026\n"
            ".fi\n"
            ".SH \"EXIT STATUS\"\n"
            "0 clean, 1 errors,\n"
            "2 bad usage.\n"
            ".SH \"SEE ALSO\"\n"
            ".BR vexa (1),\n"
            ".BR vexa\\-calc (1)\n");
}

// An overall help: usage first, the text right after it describes the
// program, continued usage lines stay in the synopsis, a given summary wins.
TEST(HelpToMan, UsageLinesAndTheTextAfterThem) {
  // The second usage line is indented to sit under the program name. The description follows the
  // usage with no blank line between, and the "Script options" heading runs over two lines up to
  // its colon.
  const std::string help =
      "Usage: vexafs-server --root FOLDER [options]\n"
      "       vexafs-server --hash-password LOGIN\n"
      "Serves FOLDER to clients of \"vexafs:\" addresses. Every path stays inside\n"
      "FOLDER: \"..\" elements are refused.\n"
      "\n"
      "Script options (nobody answers: boxes\n"
      "take their default):\n"
      "  --answer=WORD  answer\n";
  // No summary is given, so NAME ends at the first ". ". The colon inside the quoted address does
  // not cut the sentence, and "FOLDER" keeps its capitals.
  TManPage page{"vexafs-server", "8", "vexa 0.1.0", "Vexa", "", {}};
  const std::string man = HelpToMan(help, page);
  EXPECT_NE(man.find(".SH NAME\nvexafs\\-server \\- serves FOLDER to clients of \"vexafs:\" addresses\n"), std::string::npos)
      << man;
  // The continuation line's alignment blanks are dropped. The description is followed straight by
  // the next .SH, so no blank line is carried over.
  EXPECT_NE(man.find(".nf\nvexafs\\-server \\-\\-root FOLDER [options]\nvexafs\\-server \\-\\-hash\\-password LOGIN\n.fi\n"
                     ".SH \"DESCRIPTION\"\nServes FOLDER to clients of \"vexafs:\" addresses. Every path stays inside\n"
                     "FOLDER: \"..\" elements are refused.\n.SH"),
            std::string::npos)
      << man;
  // The heading is the words before the parenthesis, upper-cased. The parenthesised text stays as
  // body text, and .PP separates it from the list.
  EXPECT_NE(man.find(".SH \"SCRIPT OPTIONS\"\n(nobody answers: boxes\ntake their default):\n.PP\n.nf\n\\-\\-answer=WORD  answer\n"),
            std::string::npos)
      << man;
  // A given summary replaces the sentence derived from the description.
  page.summary = "the remote file server";
  EXPECT_NE(HelpToMan(help, page).find("vexafs\\-server \\- the remote file server\n"), std::string::npos);
}

// "print" has two usage lines sharing one description. "printer-less" begins with "print" and so
// checks that a command name must match whole. "Options:" and "Exit status:" appear inside
// description lines so the cut command can show whether they become sections.
const char kOverallHelp[] =
    "Usage: vexa [OPTION]... COMMAND [ARGUMENT]...\n"
    "\n"
    "Commands:\n"
    "  export TEMPLATE [DATA]... -o OUT.xls\n"
    "                 export a form; Exit status: 0\n"
    "  print --pdf OUT.pdf TEMPLATE [DATA]...\n"
    "  print --pdf OUT.pdf --task TEXT\n"
    "                 print forms into one PDF file.\n"
    "                 Options: --margins L,T,R,B,\n"
    "                 --mirror.\n"
    "  printer-less NOTHING\n"
    "                 not print's\n"
    "\n"
    "Script options (nobody answers questions in a script run: message\n"
    "boxes take their default button):\n"
    "  --answer=WORD  answer the next message box\n"
    "  --select=PATH  answer the next dialog\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n";

TEST(HelpToMan, OneCommandOfTheOverallHelp) {
  // The first usage line gets "Usage: vexa " and later ones get seven blanks, the width of "Usage:
  // ", so they line up. Description lines lose their indent.
  EXPECT_EQ(CommandHelp(kOverallHelp, "print", "vexa"),
            "Usage: vexa print --pdf OUT.pdf TEMPLATE [DATA]...\n"
            "       vexa print --pdf OUT.pdf --task TEXT\n"
            "print forms into one PDF file.\n"
            "Options: --margins L,T,R,B,\n"
            "--mirror.\n");
  // "Exit status:" in the middle of a line stays plain text.
  EXPECT_EQ(CommandHelp(kOverallHelp, "export", "vexa"),
            "Usage: vexa export TEMPLATE [DATA]... -o OUT.xls\nexport a form; Exit status: 0\n");
  // "script" occurs only in the "Script options" part's text, never as a command, so the result is
  // empty.
  EXPECT_EQ(CommandHelp(kOverallHelp, "script", "vexa"), "");
  // A prefix of a command name ("pri" of "print") does not match.
  EXPECT_EQ(CommandHelp(kOverallHelp, "pri", "vexa"), "");
  // Once CommandHelp has stripped the indent, "Options:" starts a line, and HelpToMan turns it
  // into an OPTIONS section holding the two lines as filled text.
  const std::string man = HelpToMan(CommandHelp(kOverallHelp, "print", "vexa"), {"vexa-print", "1", "", "", "", {}});
  EXPECT_NE(man.find("vexa\\-print \\- print forms into one PDF file\n"), std::string::npos) << man;
  EXPECT_NE(man.find(".SH \"OPTIONS\"\n\\-\\-margins L,T,R,B,\n\\-\\-mirror.\n"), std::string::npos) << man;
}

TEST(HelpToMan, APartOfTheHelp) {
  // The part runs from the line that begins with the given start up to the blank line, without
  // that blank line.
  EXPECT_EQ(HelpSection(kOverallHelp, "Script options"),
            "Script options (nobody answers questions in a script run: message\n"
            "boxes take their default button):\n"
            "  --answer=WORD  answer the next message box\n"
            "  --select=PATH  answer the next dialog\n");
  // "Options:" begins only the last heading. The copy inside print's description is indented, so
  // it does not match there.
  EXPECT_EQ(HelpSection(kOverallHelp, "Options:"), "Options:\n  -h, --help     show this help and exit\n");
  EXPECT_EQ(HelpSection(kOverallHelp, "Nothing"), "");
  // An empty start gives an empty result, not the whole help.
  EXPECT_EQ(HelpSection(kOverallHelp, ""), "");
}

}  // namespace
}  // namespace vexa::help
