/*
 * Each test builds a grid, saves it with TemplateText and loads the text back, then checks the
 * result: it compares DumpModel output or looks for exact fragments in the written XML. FillSample
 * sets up most of the features the format keeps. Other tests cover partial saves that skip rows,
 * the three ways a target places a load, a table of reading rules, the reader option masks, error
 * messages that keep a partial grid, the file entries, and a corpus of malformed inputs. The
 * writer emits windows-1251, so tests that match UTF-8 literals convert the text back first.
 */
#include "editor/model/fast_template.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "editor/model/test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::DumpModel;
using testing::Template;

// A grid filled with every feature the template keeps.
void FillSample(TFastGrid& g) {
  g.SetSize(6, 12);
  g.SetUndoLogEnabled(false);
  g.SetDefaultColWidth(70);
  g.SetColWidth(2, 120);
  g.SetColVisible(5, false);
  g.SetRowHeight(3, 40);
  // Row visibility is a string, and only the exact value "0" hides a row; RowHeight then reports 0
  // for it.
  g.SetRowVisible(4, "0");
  // A print value of 0 makes IsRowPrinted false for row 6.
  g.Row(6).print = 0;
  g.SetRowPageBreak(7, pbManualSection);
  g.SetRowPageBreak(8, pbManual);
  g.SetRowHeaderLevel(1, 1);
  g.SetRowHeaderLevel(2, -2);
  // The ampersand, angle brackets and quotes exercise escaping; the 3x2 rectangle comes out as
  // colspan 3 and rowspan 2 in WriterLayout.
  g.SetText(g.EnsureRange({1, 1, 3, 2}), "Заголовок & <форма> \"№1\"");
  g.SetText(g.EnsureRange({2, 3, 2, 3}), "две\r\nстроки");
  g.SetText(g.EnsureRange({4, 5, 4, 5}), "x");
  g.EnsureRange({6, 9, 6, 10})->level = 2;
  // ChangeRangeStyle edits a clone and interns it, so this cell gets its own table entry;
  // WriterLayout expects it as style 2 with only the fields that changed.
  g.ChangeRangeStyle(g.RangeAt(4, 5), [](TFastStyle& s) {
    // The writer prints this colour in decimal: 0x99FFFF is 153*65536 + 65535 = 10092543.
    s.bg_color = 0x99FFFF;
    s.halign = 3;
    s.wordwrap = true;
    s.font.style = fsBold | fsUnderline;
    s.font.name = "Arial";
    s.border[edLeft] = 5;
    s.border_color[edLeft] = 255;
    s.span[edTop] = 4;
  });
  g.ChangeRangeStyle(g.RangeAt(2, 3), [](TFastStyle& s) { s.vertical = true; });
  // An empty range with only level fields set is still written, as a self-closing cell element.
  TFastRange* lv = g.EnsureRange({1, 11, 1, 11});
  lv->level = 1;
  lv->view_level = 3;
  // The zone is written inside a zones element after the cells.
  g.AddZone({2, 9, 4, 10});
  g.SetPageSize(700, 1000);
  g.SetVersion(2);
}

TEST(FastTemplate, RoundTripKeepsTheModel) {
  TFastGrid a;
  FillSample(a);
  const std::string saved = a.TemplateText(a.WholeGrid(), false);
  TFastGrid b;
  TStringStream in(saved);
  b.LoadWholeTemplate(in);
  EXPECT_EQ(DumpModel(a), DumpModel(b));
  // Saving again gives the same document apart from the grid id.
  std::string again = b.TemplateText(b.WholeGrid(), false);
  // Each grid has its own id, so b's id is replaced by a's before the two documents are compared.
  again.replace(again.find(b.GridId()), b.GridId().size(), a.GridId());
  EXPECT_EQ(saved, again);
  // Text the code page cannot hold survives as character references.
  TFastGrid c;
  // These characters are outside windows-1251, so they must survive as character references and
  // come back unchanged after a load.
  c.SetText(c.EnsureRange({1, 1, 1, 1}), "€ ✓ ok");
  TFastGrid d;
  d.LoadTemplateText(c.TemplateText(c.WholeGrid(), false), {0, 0}, loAll);
  EXPECT_EQ(d.RangeAt(1, 1)->text, "€ ✓ ok");
}

TEST(FastTemplate, WriterLayout) {
  TFastGrid g;
  FillSample(g);
  // TemplateText returns windows-1251 bytes; converting them to UTF-8 lets the Cyrillic literals
  // below match.
  const std::string doc = Cp1251ToUtf8(g.TemplateText(g.WholeGrid(), false));
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<fastgrid id=\"{", 0), 0u);
  // row_height 24 is the default set by Clear, col_width 70 comes from SetDefaultColWidth, and the
  // page size comes from SetPageSize in FillSample.
  EXPECT_NE(doc.find("\" from_col=\"1\" to_col=\"6\" from_row=\"1\" to_row=\"12\" row_height=\"24\" col_width=\"70\" "
                     "pixels_per_inch=\"96\" page_width=\"700\" page_height=\"1000\" version=\"2\" "
                     "print_width=\"680\" print_height=\"1047\">\r\n<styles>\r\n"),
            std::string::npos);
  EXPECT_NE(doc.find("<cell row=\"1\" col=\"1\" rowspan=\"2\" colspan=\"3\">Заголовок &amp; &lt;форма&gt; "
                     "&quot;№1&quot;</cell>\r\n"),
            std::string::npos);
  // pbManualSection is written as page_break 2 and pbManual as 1.
  EXPECT_NE(doc.find("<row id=\"7\" page_break=\"2\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<row id=\"8\" page_break=\"1\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<col id=\"5\" visible=\"0\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<cell row=\"11\" col=\"1\" level=\"1\" view_level=\"3\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<zone left=\"2\" top=\"9\" right=\"4\" bottom=\"10\"/>\r\n</zones>\r\n</fastgrid>\r\n"),
            std::string::npos);
  // Only fields that differ from a fresh style, in table order.
  EXPECT_NE(doc.find("<style id=\"2\" border_left=\"5\" color_left=\"255\" bg_color=\"10092543\" halign=\"3\" "
                     "wordwrap=\"1\" span_top=\"4\" font_name=\"Arial\" font_style=\"BU\"/>"),
            std::string::npos);
  // An automatic break is never written.
  g.Row(9).page_break = pbAuto;
  EXPECT_EQ(Cp1251ToUtf8(g.TemplateText(g.WholeGrid(), false)).find("<row id=\"9\""), std::string::npos);
}

// Rows a report grid adds (list lines, clones) stay out of saved templates.
class TSkippableRow : public TFastRow {
 public:
  // Marks a row as added, so partial saves leave it out.
  bool added = false;
  bool BelongsToTemplate() const override { return !added; }
};
class TSkippingGrid : public TFastGrid {
 public:
  // The base constructor calls Clear before this class exists, so those rows come from
  // TFastGrid::NewRow; calling Clear again rebuilds them as TSkippableRow, which the cast on row 7
  // below relies on.
  TSkippingGrid() { Clear(); }
  std::unique_ptr<TFastRow> NewRow() const override { return std::make_unique<TSkippableRow>(); }
};

// Rows 5 to 10 are saved without row 7, so the written rows are renumbered from 1: row 8 becomes 3
// and row 10 becomes 5, and the header keeps from_row 5 with to_row 9, five rows.
TEST(FastTemplate, PartialTemplateLeavesOutRowsThatDoNotBelong) {
  TSkippingGrid g;
  for (int r = 5; r <= 10; ++r) g.SetText(g.EnsureRange({1, r, 1, r}), "r" + std::to_string(r));
  g.SetRowHeight(8, 50);
  static_cast<TSkippableRow&>(g.Row(7)).added = true;
  const std::string doc = g.TemplateText({1, 5, 3, 10}, false);
  EXPECT_NE(doc.find("from_row=\"5\" to_row=\"9\""), std::string::npos);
  EXPECT_NE(doc.find("<row id=\"3\" height=\"50\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<cell row=\"3\" col=\"1\">r8</cell>"), std::string::npos);
  EXPECT_NE(doc.find("<cell row=\"5\" col=\"1\">r10</cell>"), std::string::npos);
  EXPECT_EQ(doc.find(">r7<"), std::string::npos);
  // Snapshots leave nothing out.
  EXPECT_NE(g.TemplateText({1, 5, 3, 10}, true).find(">r7<"), std::string::npos);
}

// The source rectangle spans columns 3 to 12 and rows 5 to 44, which is 10 columns by 40 rows.
TEST(FastTemplate, TargetsPlaceTheTemplate) {
  TFastGrid src;
  src.SetSize(40, 100);
  src.SetText(src.EnsureRange({3, 5, 3, 5}), "first");
  src.SetText(src.EnsureRange({12, 44, 12, 44}), "last");
  const std::string doc = src.TemplateText({3, 5, 12, 44}, true);

  TFastGrid origin;  // 32 x 256
  // Target (0,0) places the rectangle at 1,1 and sizes the grid to it exactly: 10 columns by 40
  // rows, down from the default 32x256.
  origin.LoadTemplateText(doc, {0, 0}, loAll);
  EXPECT_EQ(origin.MaxCol(), 10);
  EXPECT_EQ(origin.MaxRow(), 40);
  EXPECT_EQ(origin.RangeAt(1, 1)->text, "first");
  EXPECT_EQ(origin.RangeAt(10, 40)->text, "last");

  TFastGrid inPlace;
  // Target (-1,-1) keeps the saved coordinates, and the default size already covers them, so it
  // stays 32x256.
  inPlace.LoadTemplateText(doc, {-1, -1}, loAll);
  EXPECT_EQ(inPlace.MaxCol(), 32);
  EXPECT_EQ(inPlace.MaxRow(), 256);
  EXPECT_EQ(inPlace.RangeAt(3, 5)->text, "first");
  EXPECT_EQ(inPlace.RangeAt(12, 44)->text, "last");

  TFastGrid elsewhere;
  elsewhere.SetSize(5, 5);
  // Target (30,2) moves the top-left to column 30, row 2, so "last" lands at 30+9 = 39 and 2+39 =
  // 41, and the 5x5 grid grows to fit.
  elsewhere.LoadTemplateText(doc, {30, 2}, loAll);
  EXPECT_EQ(elsewhere.MaxCol(), 39);
  EXPECT_EQ(elsewhere.MaxRow(), 41);
  EXPECT_EQ(elsewhere.RangeAt(39, 41)->text, "last");
  // TemplateRegion reports the same rectangle, using options 0 so that reading stops after the
  // root.
  EXPECT_EQ(elsewhere.TemplateRegion(doc, {30, 2}), (TGridRect{30, 2, 39, 41}));
}

struct ReadCase {
  const char* name;
  std::string root;
  std::string body;
  std::string expected;  // DumpModel after loading at (0,0) with all options
};

TEST(FastTemplate, ReadingRules) {
  // In the 120 ppi case every length is scaled by 96/120 and rounded: 35 becomes 28, 85 becomes
  // 68, 101 becomes 81, 37 becomes 30, 851 becomes 681 and 1309 becomes 1047.
  const std::string r2 = "from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"2\"";
  const ReadCase cases[] = {
      {"first of two cells with one anchor wins", r2,
       "<cells><cell row=\"1\" col=\"1\">one</cell><cell row=\"1\" col=\"1\" colspan=\"2\">two</cell></cells>",
       "size 2x2 default 64x24 page 0x0 version 1\ncell 1,1-1,1 'one' l0/0 [0/0/2 0/0/2 0/0/2 0/0/2 "
       "bg536870912 h0 v0 Times New Roman 10 -13 -2147483640  96 1 0]\n"},
      {"clWindow fill reads as no fill; wordwrap 0 keeps a set wordwrap", r2,
       "<styles><style id=\"1\" bg_color=\"-2147483643\" wordwrap=\"1\" vertical=\"0\"/>"
       "<style id=\"2\" wordwrap=\"0\" halign=\"x\"/></styles>"
       "<cells><cell row=\"1\" col=\"1\" style=\"1\"/><cell row=\"2\" col=\"2\" style=\"2\"/></cells>",
       "size 2x2 default 64x24 page 0x0 version 1\ncell 1,1-1,1 '' l0/0 [0/0/2 0/0/2 0/0/2 0/0/2 "
       "bg536870912 h0 v0 wrap Times New Roman 10 -13 -2147483640  96 1 0]\n"
       "cell 2,2-2,2 '' l0/0 [0/0/2 0/0/2 0/0/2 0/0/2 bg536870912 h0 v0 Times New Roman 10 -13 -2147483640  96 1 0]\n"},
      {"120 ppi scaled to 96", r2 + " pixels_per_inch=\"120\" row_height=\"35\" col_width=\"85\" page_width=\"851\" "
       "page_height=\"1309\"",
       "<cols><col id=\"2\" width=\"101\"/></cols><rows><row id=\"1\" height=\"37\"/></rows>",
       "size 2x2 default 68x28 page 681x1047 version 1\ncol 2 w81\nrow 1 h30 vis'1' p1 br0 hl0\n"},
      {"page_break 2 is the section kind; other values change nothing", r2,
       "<rows><row id=\"1\" page_break=\"2\"/><row id=\"2\" page_break=\"7\" visible=\"$hide_empty\" print=\"2\" "
       "headers=\"3\"/></rows>",
       "size 2x2 default 64x24 page 0x0 version 1\nrow 1 h0 vis'1' p1 br3 hl0\n"
       "row 2 h0 vis'$hide_empty' p2 br0 hl3\n"},
      {"unknown elements and attributes are ignored; zones only after cells", r2,
       "<zones><zone left=\"9\" top=\"9\" right=\"9\" bottom=\"9\"/></zones><extra a=\"1\"/>"
       "<cells><cell row=\"2\" col=\"1\" foo=\"bar\" level=\"2\">t</cell></cells>"
       "<zones><zone left=\"5\" top=\"6\" right=\"7\" bottom=\"8\"/><zone left=\"5\" top=\"6\" right=\"7\" "
       "bottom=\"8\"/></zones>",
       "size 2x2 default 64x24 page 0x0 version 1\ncell 1,2-1,2 't' l2/2 [0/0/2 0/0/2 0/0/2 0/0/2 "
       "bg536870912 h0 v0 Times New Roman 10 -13 -2147483640  96 1 0]\nzone 5,6,7,8\n"},
  };
  // Each case loads into a fresh grid at (0,0) with every option, so the cases do not affect each
  // other.
  for (const auto& c : cases) {
    TFastGrid g;
    g.LoadTemplateText(Template(c.root, c.body), {0, 0}, loAll);
    EXPECT_EQ(DumpModel(g), c.expected) << c.name;
  }
}

// ReadAttributes can only switch flags on: "0" leaves a set flag set, and this bg_color value
// reads as clDefault.
TEST(FastTemplate, StyleAttributesOnlySwitchFlagsOn) {
  TFastStyle s(96);
  s.wordwrap = true;
  s.vertical = true;
  XmlAttributes attrs;
  attrs.items = {{"wordwrap", "0"}, {"vertical", "0"}, {"bg_color", "-2147483643"}};
  s.ReadAttributes(attrs);
  EXPECT_TRUE(s.wordwrap);
  EXPECT_TRUE(s.vertical);
  EXPECT_EQ(s.bg_color, clDefault);
}

TEST(FastTemplate, ReadingWithoutStylesOrCellsOptions) {
  TFastGrid src;
  FillSample(src);
  const std::string doc = src.TemplateText(src.WholeGrid(), true);
  TFastGrid noStyles;
  // Without loStyles the style table keeps only its default entry, but cell text still loads.
  noStyles.LoadTemplateText(doc, {0, 0}, loAll & ~loStyles);
  EXPECT_EQ(noStyles.StyleCount(), 1u);
  EXPECT_EQ(noStyles.RangeAt(4, 5)->text, "x");
  TFastGrid layoutOnly;
  // These options load only widths, heights and row and column attributes, so no range is created,
  // while column 2 keeps width 120 and hidden row 4 reports height 0.
  layoutOnly.LoadTemplateText(doc, {0, 0}, loColAttributes | loWidths | loRowAttributes | loHeights);
  EXPECT_EQ(layoutOnly.RangeAt(4, 5), nullptr);
  EXPECT_EQ(layoutOnly.ColWidth(2), 120);
  EXPECT_EQ(layoutOnly.RowHeight(4), 0);  // hidden
}

TEST(FastTemplate, ZonesStayAbsoluteWhenPastedElsewhere) {
  TFastGrid src;
  src.AddZone({2, 3, 4, 5});
  src.SetText(src.EnsureRange({2, 3, 2, 3}), "z");
  const std::string doc = src.TemplateText({2, 3, 4, 5}, true);
  TFastGrid dst;
  // The cell content moves to 10,20 while the zone keeps its saved coordinates.
  dst.LoadTemplateText(doc, {10, 20}, loAll);
  EXPECT_EQ(dst.RangeAt(10, 20)->text, "z");
  ASSERT_EQ(dst.Zones().size(), 1u);
  EXPECT_EQ(dst.Zones()[0], (TGridRect{2, 3, 4, 5}));
}

TEST(FastTemplate, FailuresRaiseAndKeepWhatWasRead) {
  const std::string r2 = "from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"2\"";
  struct Bad {
    std::string body;
    std::string message;
  };
  // The reported index is the id minus one: row 3 gives 2 and col 0 gives -1 in a 2x2 template,
  // and style 2 gives 2 because only style 1 was defined.
  const Bad bad[] = {
      {"<rows><row id=\"3\" height=\"5\"/></rows>", "Индекс списка вне границ (2)"},
      {"<cols><col id=\"0\"/></cols>", "Индекс списка вне границ (-1)"},
      {"<cells><cell row=\"1\" col=\"3\"/></cells>", "Индекс списка вне границ (2)"},
      {"<styles><style id=\"1\"/></styles><cells><cell row=\"1\" col=\"1\" style=\"2\"/></cells>",
       "Индекс списка вне границ (2)"},
  };
  for (const auto& b : bad) {
    TFastGrid g;
    try {
      g.LoadTemplateText(Template(r2, b.body), {0, 0}, loAll);
      ADD_FAILURE() << b.body;
    } catch (const ETemplateError& e) {
      EXPECT_EQ(std::string(e.what()), b.message) << b.body;
    }
  }
  TFastGrid g;
  // The document breaks off after a complete cell, so the parse error comes after "kept" has been
  // stored. No undo entry exists afterwards because loads suspend recording.
  EXPECT_THROW(g.LoadTemplateText(Template(r2, "<cells><cell row=\"1\" col=\"1\">kept</cell><cell"), {0, 0}, loAll),
               EXmlParseError);
  EXPECT_EQ(g.RangeAt(1, 1)->text, "kept");
  EXPECT_FALSE(g.CanUndo());
}

TEST(FastTemplate, FileEntries) {
  const std::string dir = vexa::testing::BinaryDir() + "/test-home/editor_model_test/files";
  std::filesystem::create_directories(dir);
  TFastGrid a;
  FillSample(a);
  a.SaveTemplateFile(dir + "/form.vrk");
  TFastGrid b;
  b.LoadWholeTemplateFile(dir + "/form.vrk");
  EXPECT_EQ(DumpModel(a), DumpModel(b));
  // A missing file ends in EStreamError.
  EXPECT_THROW(b.LoadWholeTemplateFile(dir + "/missing.vrk"), EStreamError);
}

// Malformed and hostile templates end in an error or a partial grid, never
// in a crash or an unbounded allocation.
TEST(FastTemplate, MalformedTemplatesNeverCrash) {
  const std::string dir = vexa::testing::TestDataDir() + "/editor/fuzz_corpus";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string content;
    ASSERT_TRUE(ReadWholeFile(entry.path().string(), content));
    // Each input is tried at the origin, in place, and at an offset target.
    for (TGridCell target : {TGridCell{0, 0}, TGridCell{-1, -1}, TGridCell{3, 7}}) {
      TFastGrid g;
      try {
        g.LoadTemplateText(content, target, loAll);
      } catch (const std::runtime_error&) {
      }
      // Whatever the input was, the row count must stay within this bound.
      EXPECT_LE(g.MaxRow(), 1048576);
      // Saving must succeed on the partial grid, which checks that the model is consistent.
      g.TemplateText(g.WholeGrid(), true);  // the result is a consistent model
    }
    ++seen;
  }
  // Guards against an empty or missing corpus directory passing silently.
  EXPECT_GE(seen, 8);
}

}  // namespace
}  // namespace vexa
