/*
 * Renders a grid model as line-oriented text and compares two such renderings, for the model
 * tests. DumpModel writes one header line with the sizes, defaults and version. It then writes one
 * line for each column or row that differs from its defaults, one line per cell range sorted by
 * position with its text, levels and full style, and one line per zone. DiffLines compares two
 * dumps as sets of lines, so tests can report what changed. Template wraps a body in a fastgrid
 * root element to build input for the template reader.
 */
#include "editor/model/test_support.h"

#include <algorithm>
#include <vector>

namespace vexa::testing {

namespace {

// Writes border, border colour and span for each of the four edges, then the background,
// alignments, flags and font fields, all separated by spaces; the wrap and vert flags add text
// only when set.
std::string DumpStyle(const TFastStyle& s) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    out += std::to_string(s.border[i]) + "/" + std::to_string(s.border_color[i]) + "/" + std::to_string(s.span[i]) + " ";
  }
  out += "bg" + std::to_string(s.bg_color) + " h" + std::to_string(s.halign) + " v" + std::to_string(s.valign) +
         (s.wordwrap ? " wrap" : "") + (s.vertical ? " vert" : "") + " " + s.font.name + " " +
         std::to_string(s.font.size) + " " + std::to_string(s.font.height) + " " + std::to_string(s.font.color) + " " +
         FontStyleLetters(s.font.style) + " " + std::to_string(s.font.ppi) + " " + std::to_string(s.font.charset) +
         " " + std::to_string(s.font.pitch);
  return out;
}

}  // namespace

std::string DumpModel(const TFastGrid& g) {
  std::string out = "size " + std::to_string(g.MaxCol()) + "x" + std::to_string(g.MaxRow()) + " default " +
                    std::to_string(g.DefaultColWidth()) + "x" + std::to_string(g.DefaultRowHeight()) + " page " +
                    std::to_string(g.PageWidth()) + "x" + std::to_string(g.PageHeight()) + " version " +
                    std::to_string(g.Version()) + "\n";
  for (int c = 1; c <= g.MaxCol(); ++c) {
    const TFastCol& col = g.Col(c);
    // A column is listed only when it has an explicit width or is hidden; a visible column of
    // width 0 counts as default and is left out.
    if (col.width || !col.visible)
      out += "col " + std::to_string(c) + " w" + std::to_string(col.width) + (col.visible ? "" : " hidden") + "\n";
  }
  for (int r = 1; r <= g.MaxRow(); ++r) {
    const TFastRow& row = g.Row(r);
    // The automatic break kind is folded to 0, so only manual breaks show and rows whose only
    // difference is an automatic break are not listed.
    const int manualBreak = row.page_break == pbAuto ? 0 : row.page_break;
    // A row is listed only when something differs from its defaults: nonzero height, visibility
    // other than "1", print flag other than 1, a manual break or a header level.
    if (row.height || row.visible != "1" || row.print != 1 || manualBreak || row.header_level)
      out += "row " + std::to_string(r) + " h" + std::to_string(row.height) + " vis'" + row.visible + "' p" +
             std::to_string(row.print) + " br" + std::to_string(manualBreak) + " hl" +
             std::to_string(row.header_level) + "\n";
  }
  // Sorting by top, then left, makes the output independent of the order ForEachRange visits
  // ranges; stable_sort keeps ranges with the same top-left corner in visiting order.
  std::vector<const TFastRange*> ranges;
  g.ForEachRange([&](TFastRange& q) { ranges.push_back(&q); });
  std::stable_sort(ranges.begin(), ranges.end(), [](const TFastRange* a, const TFastRange* b) {
    return a->rect.top != b->rect.top ? a->rect.top < b->rect.top : a->rect.left < b->rect.left;
  });
  for (const TFastRange* p : ranges) {
    const TFastRange& q = *p;
    out += "cell " + std::to_string(q.rect.left) + "," + std::to_string(q.rect.top) + "-" +
           std::to_string(q.rect.right) + "," + std::to_string(q.rect.bottom) + " '" + q.text + "' l" +
           std::to_string(q.level) + "/" + std::to_string(q.view_level) + " [" + DumpStyle(q.Style()) + "]\n";
  }
  for (const auto& z : g.Zones()) {
    out += "zone " + std::to_string(z.left) + "," + std::to_string(z.top) + "," + std::to_string(z.right) + "," +
           std::to_string(z.bottom) + "\n";
  }
  return out;
}

// Lines are compared as sets, so order and repetition are ignored: "x" once in a and twice in b
// yields nothing. Only newline-terminated lines are split, so text after the last newline is
// dropped ("x\ny" gives just "x"). Each line is searched linearly, which is quadratic in the line
// count.
std::string DiffLines(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = s.find('\n', start)) != std::string::npos) {
      lines.push_back(s.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  };
  const auto la = split(a), lb = split(b);
  std::string out;
  for (const auto& l : la) {
    if (std::find(lb.begin(), lb.end(), l) == lb.end()) out += "- " + l + "\n";
  }
  for (const auto& l : lb) {
    if (std::find(la.begin(), la.end(), l) == la.end()) out += "+ " + l + "\n";
  }
  return out;
}

// `root` is inserted verbatim inside the opening tag, so it must already be attribute text; an
// empty root leaves a trailing space in the tag.
std::string Template(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<fastgrid " + root + ">\n" + body + "\n</fastgrid>\n";
}

}  // namespace vexa::testing
