/*
 * Turns a program's help text into a roff manual page, and cuts single parts out of help texts.
 * HelpToMan splits the text into lines and feeds each to TPageBuilder. The builder sorts the lines
 * into sections made of blocks that are either running text or preformatted lines. The page is
 * then written as .TH, NAME, the non-empty sections in builder order and SEE ALSO. CommandHelp and
 * HelpSection only return plain text, and every piece of text put into the page goes through
 * RoffEscape.
 */
#include "tools/help/help_to_man.h"

#include <algorithm>
#include <regex>

namespace vexa::help {
namespace {

// A trailing "\r" is dropped, and a final "\n" adds no empty last line: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

size_t Indent(const std::string& line) {
  const size_t at = line.find_first_not_of(" \t");
  // A line of spaces and tabs, or an empty line, returns its own size, which is what IsBlank tests
  // for.
  return at == std::string::npos ? line.size() : at;
}

bool IsBlank(const std::string& line) { return Indent(line) == line.size(); }

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

struct THeading {
  std::string title, rest;
};

// "Options:", "Exit status: 0 ...", "Script options (..." at the left margin.
bool ParseHeading(const std::string& line, THeading& heading) {
  // Up to three words, then ":" followed by spaces or the line's end, or a single space before
  // "(", which the lookahead leaves in `rest`. "Exit status: 0 done" gives "Exit status" and "0
  // done"; "Script options (nobody" keeps "(nobody" as its rest.
  static const std::regex re(R"(^([A-Z][a-z]+(?: [a-z]+){0,2})(?::(?: +|$)| (?=\())(.*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, re)) return false;
  heading.title = m[1].str();
  heading.rest = TrimEnd(m[2].str());
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string SectionTitle(const std::string& heading) {
  const std::string up = Upper(heading);
  if (up == "USAGE") return "SYNOPSIS";
  if (up == "POSITIONALS") return "ARGUMENTS";
  if (up == "EXAMPLE") return "EXAMPLES";
  return up;
}

struct TBlock {
  bool pre = false;
  std::vector<std::string> lines;
};

struct TSection {
  std::string title;
  std::vector<TBlock> blocks;
};

class TPageBuilder {
 public:
  // SYNOPSIS must stay at index 0 and DESCRIPTION at index 1, because Add and FirstSentence use
  // those indices directly.
  TPageBuilder() : sections_{{"SYNOPSIS", {}}, {"DESCRIPTION", {}}} {}

  void Add(const std::string& raw) {
    const std::string line = TrimEnd(raw);
    THeading heading;
    if (line.empty()) {
      // A blank line closes the open block, so the next line starts a new paragraph.
      open_ = false;
      if (inUsage_) current_ = 1;  // the usage lines end at a blank line
      inUsage_ = false;
    } else if (Indent(line) > 0) {
      if (inUsage_) {
        // Usage lines lose their indent and stay preformatted in SYNOPSIS.
        Append(0, true, line.substr(Indent(line)));
      } else {
        Append(current_, true, line);
      }
    } else if (ParseHeading(line, heading)) {
      inUsage_ = false;
      open_ = false;
      // A heading already seen reopens its section, so its lines are appended there.
      current_ = SectionIndex(SectionTitle(heading.title));
      if (current_ == 0) {
        inUsage_ = true;
        // "Usage: vexa check [OPTIONS]" puts "vexa check [OPTIONS]" into SYNOPSIS as its first
        // line.
        if (!heading.rest.empty()) Append(0, true, heading.rest);
      } else if (!heading.rest.empty()) {
        Append(current_, false, heading.rest);
      }
    } else {
      if (inUsage_) {  // text right after the usage lines describes the program
        inUsage_ = false;
        current_ = 1;
        open_ = false;
      }
      Append(current_, false, line);
    }
  }

  const std::vector<TSection>& Sections() const { return sections_; }

 private:
  size_t SectionIndex(const std::string& title) {
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (sections_[i].title == title) return i;
    }
    sections_.push_back({title, {}});
    return sections_.size() - 1;
  }

  void Append(size_t section, bool pre, std::string line) {
    std::vector<TBlock>& blocks = sections_[section].blocks;
    // A new block starts when the last one was closed, when the kind changes, or when the section
    // changes. A heading's rest followed by indented lines therefore gives a running block, then a
    // preformatted one.
    if (!open_ || blocks.empty() || blocks.back().pre != pre || openSection_ != section) blocks.push_back({pre, {}});
    blocks.back().lines.push_back(std::move(line));
    open_ = true;
    openSection_ = section;
  }

  std::vector<TSection> sections_;
  size_t current_ = 1;  // text before any heading describes the program
  size_t openSection_ = 0;
  bool open_ = false;
  bool inUsage_ = false;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
  return out;
}

// The first sentence of the description, for the NAME line.
std::string FirstSentence(const std::vector<TSection>& sections) {
  for (const TBlock& block : sections[1].blocks) {
    if (block.pre) continue;
    std::string text = Joined(block.lines);
    size_t cut = text.size();
    // The text is cut at the earliest ". ", "; " or ": ", and a mark that is not found gives npos,
    // which min ignores. "Headless tools of the report preparation workstation." loses its final
    // "." and becomes "headless tools of the report preparation workstation".
    for (const char* mark : {". ", "; ", ": "}) cut = std::min(cut, text.find(mark));
    text = text.substr(0, cut);
    if (!text.empty() && text.back() == '.') text.pop_back();
    // Only a capital followed by a lower-case letter is lowered, so "JSON" stays as it is.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
      text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
  }
  return {};
}

std::string Quoted(std::string_view text) { return "\"" + RoffEscape(text) + "\""; }

void EmitBlocks(const std::vector<TBlock>& blocks, std::string& out) {
  bool first = true;
  for (const TBlock& block : blocks) {
    // Blocks are parted by .PP; the first block needs no separator.
    if (!first) out += ".PP\n";
    first = false;
    if (block.pre) {
      size_t common = std::string::npos;
      // The smallest indent is removed from every line, so the least indented line starts at the
      // margin and the others keep their relative indent.
      for (const std::string& l : block.lines) common = std::min(common, Indent(l));
      out += ".nf\n";
      for (const std::string& l : block.lines) out += RoffEscape(l.substr(common)) + "\n";
      out += ".fi\n";
    } else {
      for (const std::string& l : block.lines) out += RoffEscape(l) + "\n";
    }
  }
}

}  // namespace

std::string RoffEscape(std::string_view line) {
  std::string out;
  // "\&" stops roff from reading a line that starts with "." or "'" as a request.
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
  for (char c : line) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string CommandHelp(std::string_view help, std::string_view command, std::string_view program) {
  const std::vector<std::string> lines = Lines(help);
  auto isUsage = [&](const std::string& l) {
    // A usage line is two spaces, the command and a space, so "  scripts" does not match the
    // command "script".
    return l.size() > 2 + command.size() && l.compare(0, 2, "  ") == 0 && l.compare(2, command.size(), command) == 0 &&
           l[2 + command.size()] == ' ';
  };
  size_t i = 0;
  while (i < lines.size() && !isUsage(lines[i])) ++i;
  if (i == lines.size()) return {};
  std::string usage, text;
  for (; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (isUsage(l)) {
      // The first usage line starts with "Usage: ", and later ones get seven spaces so they line
      // up under it.
      usage += (usage.empty() ? "Usage: " : "       ") + std::string(program) + " " + TrimEnd(l.substr(2)) + "\n";
    } else if (!IsBlank(l) && Indent(l) > 2) {
      text += TrimEnd(l.substr(Indent(l))) + "\n";
    } else {
      break;
    }
  }
  return usage + text;
}

std::string HelpSection(std::string_view help, std::string_view start) {
  const std::vector<std::string> lines = Lines(help);
  size_t i = 0;
  while (i < lines.size() && !(lines[i].compare(0, start.size(), start) == 0 && !start.empty())) ++i;
  if (i == lines.size()) return {};
  std::string out = lines[i] + "\n";
  bool indented = false;
  THeading heading;
  for (++i; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // A blank line ends the part only once indented lines have been seen, while a heading at the
    // left margin ends it at any point.
    if (IsBlank(l) ? indented : (Indent(l) == 0 && ParseHeading(l, heading))) break;
    if (!IsBlank(l) && Indent(l) > 0) indented = true;
    out += l + "\n";
  }
  return out;
}

std::string HelpToMan(std::string_view help, const TManPage& page) {
  TPageBuilder builder;
  for (const std::string& line : Lines(help)) builder.Add(line);
  const std::vector<TSection>& sections = builder.Sections();

  // The third .TH field, usually a date, is left empty.
  std::string out = ".TH " + Quoted(Upper(page.name)) + " " + Quoted(page.section) + " \"\" " + Quoted(page.source) +
                    " " + Quoted(page.manual) + "\n";
  const std::string summary = page.summary.empty() ? FirstSentence(sections) : page.summary;
  out += ".SH NAME\n" + RoffEscape(page.name) + " \\- " + RoffEscape(summary) + "\n";
  for (const TSection& section : sections) {
    if (section.blocks.empty()) continue;
    out += ".SH " + Quoted(section.title) + "\n";
    EmitBlocks(section.blocks, out);
  }
  if (!page.seeAlso.empty()) {
    out += ".SH \"SEE ALSO\"\n";
    for (size_t i = 0; i < page.seeAlso.size(); ++i) {
      const std::string& ref = page.seeAlso[i];
      // "vexa(1)" becomes ".BR vexa (1)", which sets the name in bold and the section in roman;
      // every entry but the last gets a comma.
      const size_t paren = ref.find('(');
      const std::string comma = i + 1 < page.seeAlso.size() ? "," : "";
      if (paren == std::string::npos) {
        out += RoffEscape(ref) + comma + "\n";
      } else {
        out += ".BR " + RoffEscape(ref.substr(0, paren)) + " " + RoffEscape(ref.substr(paren)) + comma + "\n";
      }
    }
  }
  return out;
}

}  // namespace vexa::help
