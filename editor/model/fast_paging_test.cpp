// Pagination and clipboard documents of TFastGrid.
#include <gtest/gtest.h>

#include "editor/model/fast_clipboard.h"
#include "editor/model/test_support.h"

namespace vexa {
namespace {

// Rows whose page_break equals kind, in ascending order.
std::vector<int> Breaks(const TFastGrid& g, int kind) {
  std::vector<int> rows;
  for (int r = 1; r <= g.MaxRow(); ++r) {
    if (g.Row(r).page_break == kind) rows.push_back(r);
  }
  return rows;
}

// Heading rows repeat on every page until the row that ends their section.
class THeadingGrid : public TFastGrid {
 public:
  THeadingGrid() { Clear(); }
  std::vector<int> headings, sectionEnds;
  bool IsRepeatedHeaderRow(int row) const override {
    return std::find(headings.begin(), headings.end(), row) != headings.end();
  }
  bool EndsSection(int row) const override {
    return std::find(sectionEnds.begin(), sectionEnds.end(), row) != sectionEnds.end();
  }
};

TEST(FastPagination, VerticalBreaks) {
  struct Case {
    const char* name;
    std::function<void(TFastGrid&)> setup;
    std::vector<int> automatic;
  };
  // Page height 100, rows of 24: three rows fit (72 + 24 + 10 reaches 100).
  const Case cases[] = {
      {"plain rows", [](TFastGrid&) {}, {4, 7, 10}},
      {"a row taller than the space left", [](TFastGrid& g) { g.SetRowHeight(3, 50); }, {3, 5, 8}},
      {"a merged block of three rows stays on one page", [](TFastGrid& g) { g.MergeCells({1, 2, 2, 4}); },
       {2, 5, 8}},
      {"hidden and unprinted rows take no space",
       [](TFastGrid& g) {
         g.SetRowVisible(2, "0");
         g.Row(3).print = 0;
       },
       {6, 9}},
      {"a manual break restarts the page", [](TFastGrid& g) { g.SetRowPageBreak(2, pbManual); }, {5, 8}},
      {"no page height, no breaks", [](TFastGrid& g) { g.SetPageSize(500, 0); }, {}},
  };
  // Traces: a 50-pixel row 3 after 48 used gives 108, so breaks fall at 3, 5 and 8. The merged
  // rows 2..4 count 72 at row 2, which breaks with 24 used. A manual break at 2 restarts the count
  // with 24 used.
  for (const auto& c : cases) {
    TFastGrid g;
    g.SetSize(3, 10);
    g.SetPageSize(500, 100);
    c.setup(g);
    g.Paginate();
    EXPECT_EQ(Breaks(g, pbAuto), c.automatic) << c.name;
  }
}

TEST(FastPagination, RepeatedHeadingRowsCountOnEveryPage) {
  THeadingGrid g;
  g.SetSize(2, 12);
  g.headings = {1};
  g.sectionEnds = {7};
  g.SetPageSize(500, 100);
  // Row 8 still breaks with 72 used. From there pages start at 24 and take three rows, which gives
  // the break at 11.
  g.Paginate();
  // Pages after the first carry the 24-pixel heading: two rows fit beside it.
  // After row 7 the heading is no longer repeated.
  EXPECT_EQ(Breaks(g, pbAuto), (std::vector<int>{4, 6, 8, 11}));
}

TEST(FastPagination, HorizontalPagesRepeatLevelColumns) {
  TFastGrid g;
  g.SetSize(6, 3);
  g.SetPageSize(150, 1000);
  // Six columns of 64 on a 150-pixel page: 128 used plus 64 overflows, so pages start at 1, 3 and
  // 5.
  EXPECT_EQ(g.HorizontalPages(1), (std::vector<int>{1, 3, 5}));
  // A level in column 1 repeats it on every page after the first.
  g.EnsureRange({1, 2, 1, 2})->level = 1;
  g.RecomputeLevelExtent(2);
  // The repeated column 1 starts each later page at 64, which leaves room for only one more
  // column, so every column from 3 on starts a page.
  EXPECT_EQ(g.HorizontalPages(2), (std::vector<int>{1, 3, 4, 5, 6}));
  g.SetSize(300, 3);
  g.SetPageSize(64, 1000);
  // 300 columns of 64 on a 64-pixel page would each start a page; the list stops at 100.
  EXPECT_EQ(g.HorizontalPages(1).size(), 100u);
}

TEST(FastClipboard, TextHtmlAndTemplateOfASelection) {
  TFastGrid g;
  g.SetColWidth(2, 80);
  g.SetText(g.EnsureRange({1, 1, 2, 1}), "A");
  g.SetText(g.EnsureRange({1, 2, 1, 2}), "B & <b>");
  g.SetText(g.EnsureRange({2, 2, 2, 2}), "C");
  g.ChangeRangeStyle(g.RangeAt(2, 2), [](TFastStyle& s) {
    s.halign = 2;
    s.valign = 3;
    s.font.style = fsBold | fsItalic;
    s.border[edLeft] = 8;
    s.border_color[edLeft] = 255;
    s.border[edBottom] = 5;
  });
  const TGridRect sel{1, 1, 2, 2};
  // Columns are joined by tabs and rows by CR LF. The merged A spans both columns, so row 1 ends
  // with an empty second field.
  EXPECT_EQ(ClipboardText(g, sel), "A\t\r\nB & <b>\tC");

  const std::string html = ClipboardHtml(g, sel);
  // The header follows the Windows clipboard HTML format. StartFragment is the header's own
  // length, 81, and the test expects EndFragment to equal the length of the whole document.
  const std::string head = "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:";
  ASSERT_EQ(html.rfind(head, 0), 0u);
  EXPECT_EQ(std::stoul(html.substr(head.size(), 6)), html.size());
  const std::string table =
      "<table cellpadding=\"0\" cellspacing=\"1\"><tr height=\"1\"><td width=\"64\"></td><td width=\"80\"></td></tr>";
  EXPECT_EQ(html.substr(81, table.size()), table);
  EXPECT_NE(html.find("<tr height=\"24\"><td rowspan=\"1\" colspan=\"2\" style=\"font-size:10pt;"), std::string::npos);
  EXPECT_NE(html.find("<td rowspan=\"1\" colspan=\"1\" align=\"RIGHT\" valign=\"MIDDLE\" style=\"font-size:10pt;"
                      "font-family:Times New Roman;color:0;border-left-style:dashed;border-left-width:2px;"
                      "border-left-color:255;border-bottom-style:solid;border-bottom-width:3px;border-bottom-color:0;"
                      "padding-left:2px;padding-right:2px;padding-top:2px;padding-bottom:2px;\"><b><i>C</i></b></td>"),
            std::string::npos);
  EXPECT_NE(html.find(">B &amp; &lt;b&gt;</td>"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 10), "</table>\r\n");
  // Cyrillic counts in bytes: the offset is still the document's length.
  g.SetText(g.RangeAt(1, 1), "Итого");
  const std::string html2 = ClipboardHtml(g, sel);
  EXPECT_EQ(std::stoul(html2.substr(head.size(), 6)), html2.size());

  // An empty position is an empty cell.
  EXPECT_NE(ClipboardHtml(g, {1, 1, 3, 1}).find("</td><td></td></tr>"), std::string::npos);

  // The template of the selection loads back into another grid.
  TFastGrid other;
  other.LoadTemplateText(ClipboardTemplate(g, sel), {0, 0}, loAll);
  EXPECT_EQ(other.RangeAt(2, 1)->text, "Итого");
  EXPECT_EQ(other.RangeAt(2, 2)->Style().font.style, fsBold | fsItalic);
}

}  // namespace
}  // namespace vexa
