/*
 * Builds the clipboard documents of a grid rectangle: the template text, plain text, and an HTML
 * table with or without the HTML Format header. Each entry point first clips the rectangle to the
 * grid, then walks rows and columns and writes each range once, at its anchor cell. A covered cell
 * adds nothing to the HTML and an empty field to the text. AppendCell turns a range's style into
 * table attributes and inline CSS, using AppendBorder and AppendHtmlText for borders and escaping.
 */
#include "editor/model/fast_clipboard.h"

#include <algorithm>
#include <cstdio>

namespace vexa {

namespace {

// Normalizes the rectangle and clamps it to columns 1..MaxCol and rows 1..MaxRow. A rectangle
// lying wholly outside comes back with left past right or top past bottom, so the loops below
// write no cells.
TGridRect Clip(const TFastGrid& grid, const TGridRect& rect) {
  TGridRect r = rect.Normalized();
  return {std::max(1, r.left), std::max(1, r.top), std::min(r.right, grid.MaxCol()),
          std::min(r.bottom, grid.MaxRow())};
}

// System colours (high bit set) have no fixed value in a document that
// leaves the program; they are shown as black.
int64_t DocumentColor(int32_t color) { return color < 0 || color == clDefault ? 0 : color; }

void AppendHtmlText(std::string& out, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // CR is dropped and LF becomes <br>, so a CR LF line end gives one break.
      case '\r': break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
}

void AppendBorder(std::string& out, const char* name, uint8_t kind, int32_t color) {
  const char* style = nullptr;
  switch (kind) {
    case 1: case 2: case 5: style = "solid"; break;
    case 3: case 7: case 8: case 9: style = "dashed"; break;
    case 4: case 10: case 11: case 12: case 13: style = "dotted"; break;
    case 6: style = "double"; break;
    // Kind 0 and any kind above 13 write no border at all.
    default: return;
  }
  int width = 1;
  // For example, kind 8 gives dashed at 2px and kind 5 solid at 3px; every other listed kind is
  // 1px.
  if (kind == 2 || kind == 8 || kind == 10 || kind == 12) width = 2;
  if (kind == 5) width = 3;
  out += std::string(name) + "-style:" + style + ";" + name + "-width:" + std::to_string(width) + "px;" + name +
         "-color:" + std::to_string(DocumentColor(color)) + ";";
}

void AppendCell(std::string& out, const TFastRange& q, const TGridRect& r) {
  const TFastStyle& s = q.Style();
  // Spans are cut at the selection's bottom and right: a range over rows 3 to 6, with the
  // selection ending at row 4, gets rowspan 2. Its top and left lie inside the selection, since
  // only anchors are written.
  const int rows = std::min(q.rect.bottom, r.bottom) - q.rect.top + 1;
  const int cols = std::min(q.rect.right, r.right) - q.rect.left + 1;
  out += "<td rowspan=\"" + std::to_string(rows) + "\" colspan=\"" + std::to_string(cols) + "\"";
  if (s.halign == 3) out += " align=\"CENTER\"";
  if (s.halign == 2) out += " align=\"RIGHT\"";
  if (s.valign == 2) out += " valign=\"BOTTOM\"";
  if (s.valign == 3) out += " valign=\"MIDDLE\"";
  out += " style=\"font-size:" + std::to_string(s.font.size) + "pt;font-family:";
  AppendHtmlText(out, s.font.name);
  out += ";color:" + std::to_string(DocumentColor(s.font.color)) + ";";
  AppendBorder(out, "border-left", s.border[edLeft], s.border_color[edLeft]);
  AppendBorder(out, "border-right", s.border[edRight], s.border_color[edRight]);
  AppendBorder(out, "border-top", s.border[edTop], s.border_color[edTop]);
  AppendBorder(out, "border-bottom", s.border[edBottom], s.border_color[edBottom]);
  out += "padding-left:" + std::to_string(s.span[edLeft]) + "px;padding-right:" + std::to_string(s.span[edRight]) +
         "px;padding-top:" + std::to_string(s.span[edTop]) + "px;padding-bottom:" +
         std::to_string(s.span[edBottom]) + "px;\">";
  const bool b = s.font.style & fsBold, i = s.font.style & fsItalic, u = s.font.style & fsUnderline;
  if (b) out += "<b>";
  if (i) out += "<i>";
  if (u) out += "<u>";
  // The HTML shows the cell's text (a dictionary cell its shown text); the
  // plain text carries the values as stored.
  AppendHtmlText(out, q.text);
  // The tags close in reverse order so that they nest.
  if (u) out += "</u>";
  if (i) out += "</i>";
  if (b) out += "</b>";
  out += "</td>";
}

}  // namespace

std::string ClipboardTemplate(const TFastGrid& grid, const TGridRect& rect) {
  return grid.TemplateText(Clip(grid, rect), true);
}

std::string ClipboardText(const TFastGrid& grid, const TGridRect& rect) {
  const TGridRect r = Clip(grid, rect);
  std::string out;
  for (int row = r.top; row <= r.bottom; ++row) {
    if (row > r.top) out += "\r\n";
    for (int col = r.left; col <= r.right; ++col) {
      if (col > r.left) out += '\t';
      const TFastRange* q = grid.RangeAt(col, row);
      // A covered cell leaves its field empty: a range over columns 1 and 2 gives its value, a
      // TAB, then nothing.
      if (q && q->rect.left == col && q->rect.top == row) out += q->ClipboardValue();
    }
  }
  return out;
}

std::string ClipboardHtmlTable(const TFastGrid& grid, const TGridRect& rect) {
  const TGridRect r = Clip(grid, rect);
  std::string out = "<table cellpadding=\"0\" cellspacing=\"1\"><tr height=\"1\">";
  // The first row is 1 high and carries only the column widths, in empty cells.
  for (int col = r.left; col <= r.right; ++col) out += "<td width=\"" + std::to_string(grid.ColWidth(col)) + "\"></td>";
  out += "</tr>";
  for (int row = r.top; row <= r.bottom; ++row) {
    out += "<tr height=\"" + std::to_string(grid.RowHeight(row)) + "\">";
    for (int col = r.left; col <= r.right; ++col) {
      const TFastRange* q = grid.RangeAt(col, row);
      if (!q) {
        out += "<td></td>";
      } else if (q->rect.top == row && q->rect.left == col) {
        AppendCell(out, *q, r);
      }
    }
    out += "</tr>";
  }
  out += "</table>";
  return out;
}

std::string ClipboardHtml(const TFastGrid& grid, const TGridRect& rect) {
  const std::string body = ClipboardHtmlTable(grid, rect) + "\r\n";
  const char* const head = "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:";
  const std::string headText(head);
  // The header text is 73 bytes; adding 6 digits and CR LF gives 81, the StartFragment value,
  // where the table begins. EndFragment adds the body: a 500-byte body gives 000581.
  const size_t total = headText.size() + 6 + 2 + body.size();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06zu", total);
  return headText + digits + "\r\n" + body;
}

}  // namespace vexa
