// The export walk, judged by what xlrd reads from the written .xls files:
// sizes, cells, merged areas, formats, fonts, fills and the palette.

#include "printing/excel/FastGridExcel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/test_files.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "printing/excel/excel_test_grids.h"
#include "printing/excel/excel_test_support.h"

namespace vexa {
namespace {

using testing::FormatField;
using testing::JsonString;
using testing::PlainGrid;
using testing::TXlrdDump;
using testing::WalkGrid;

std::string ExportWalk(const std::string& name, bool colours, const char* extension = ".xls") {
  const std::string path = testing::FreshFolder(name) + "/walk" + extension;
  auto grid = WalkGrid();
  TFastGridExcel excel;
  excel.ExportGrid(path, "1", grid.get(), true, colours);
  EXPECT_FALSE(excel.Pending());
  return path;
}

TEST(ExcelWalk, SizesCellsAndMergedAreasAsXlrdReadsThem) {
  const std::string path = ExportWalk("excel_walk_sizes", true);
  const TXlrdDump xls({path});
  EXPECT_TRUE(xls.Problems().empty()) << ::testing::PrintToString(xls.Problems());
  // Only columns that differ from the default: 100 pixels, and the hidden
  // one with width 0. Column 5 has the default width written out: omitted.
  const auto cols = xls.All("col");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(xls.Value({"col", "0", "1"}), "width=3657 hidden=0 xf=15");
  EXPECT_EQ(xls.Value({"col", "0", "2"}), "width=0 hidden=1 xf=15");
  EXPECT_EQ(xls.Value({"defcol", "0"}), "8 2341");
  // Every row: 24 pixels are 18 points, 40 pixels 30; the hidden row keeps
  // its height beside the hidden mark.
  EXPECT_EQ(xls.All("row").size(), 8u);
  EXPECT_EQ(xls.Value({"row", "0", "0"}), "height=360 hidden=0");
  EXPECT_EQ(xls.Value({"row", "0", "2"}), "height=600 hidden=0");
  EXPECT_EQ(xls.Value({"row", "0", "5"}), "height=360 hidden=1");

  // CR LF CR LF becomes LF LF.
  EXPECT_EQ(xls.Cell(0, 0, 0), "text " + JsonString("a\n\nb"));
  // The 3x3 block: its anchor, the seven other cells of its outline with
  // the anchor's format, nothing in the centre, one merged area.
  EXPECT_EQ(xls.Cell(0, 1, 1), "text " + JsonString("Итого"));
  const std::string anchorXf = FormatField(xls.Format(0, 1, 1), "xf");
  for (auto [r, c] : {std::pair{1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}) {
    SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
    EXPECT_EQ(xls.Cell(0, r, c), "blank \"\"");
    EXPECT_EQ(FormatField(xls.Format(0, r, c), "xf"), anchorXf);
  }
  EXPECT_EQ(xls.Cell(0, 2, 2), "<none>");
  ASSERT_EQ(xls.All("merged").size(), 1u);
  EXPECT_EQ(xls.Value({"merged", "0"}), "1,1,3,3");

  // Number cells: an empty integer is 0, "(1 234)" was stored as -1234,
  // "12,5" in a float2 cell is 12.5; a value that is no number stays text.
  EXPECT_EQ(xls.Cell(0, 4, 0), "number 0.0");
  EXPECT_EQ(xls.Cell(0, 5, 0), "number -1234.0");
  EXPECT_EQ(xls.Cell(0, 6, 0), "number 12.5");
  EXPECT_EQ(xls.Cell(0, 7, 0), "number 12.5");
  EXPECT_EQ(xls.Cell(0, 6, 1), "text \"abc\"");

  // Gnumeric opens it without a complaint and sees the same values.
  std::string err;
  const auto sheets = testing::SsconvertSheets(path, std::filesystem::path(path).parent_path().string(), err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].size(), 8u);
  EXPECT_EQ(sheets[0][0][0], "a\n\nb");
  EXPECT_EQ(sheets[0][1][1], "Итого");
  EXPECT_EQ(sheets[0][5][0], "-1234");
}

TEST(ExcelWalk, FormatsFontsAndFillsAsXlrdReadsThem) {
  const TXlrdDump xls({ExportWalk("excel_walk_formats", true)});
  EXPECT_TRUE(xls.Problems().empty()) << ::testing::PrintToString(xls.Problems());
  // Number formats: the integer default is 166, float1's default is not one
  // of the seven (49), float2's default is 169.
  EXPECT_EQ(FormatField(xls.Format(0, 4, 0), "fmt"), "166");
  EXPECT_EQ(FormatField(xls.Format(0, 6, 0), "fmt"), "49");
  EXPECT_EQ(FormatField(xls.Format(0, 7, 0), "fmt"), "169");
  EXPECT_EQ(FormatField(xls.Format(0, 0, 0), "fmt"), "0");
  // Two cells of one style share a format; another style adds one.
  EXPECT_EQ(FormatField(xls.Format(0, 4, 0), "xf"), FormatField(xls.Format(0, 5, 0), "xf"));
  EXPECT_EQ(FormatField(xls.Format(0, 4, 0), "xf"), FormatField(xls.Format(0, 6, 1), "xf"));
  EXPECT_NE(FormatField(xls.Format(0, 4, 0), "xf"), FormatField(xls.Format(0, 6, 0), "xf"));
  // 16 built-in records, then one per distinct style of the sheet (8 styles
  // and the default one of the cells in the centre of nothing: none).
  EXPECT_EQ(xls.Value({"xfcount"}), "24");

  // Right, middle, wrapped, indent 25 div 10, bold italic red 14 points.
  const std::string title = xls.Format(0, 0, 0);
  EXPECT_EQ(FormatField(title, "halign"), "3");
  EXPECT_EQ(FormatField(title, "valign"), "1");
  EXPECT_EQ(FormatField(title, "wrap"), "1");
  EXPECT_EQ(FormatField(title, "indent"), "2");
  EXPECT_EQ(FormatField(title, "font"), "\"Times New Roman\"/280/1/1/0/0/10/1");
  EXPECT_EQ(FormatField(xls.Format(0, 5, 1), "rot"), "90");
  // Thick blue borders (blue stands twice in the palette: the later
  // position wins); kinds above 13 are no line.
  EXPECT_EQ(FormatField(xls.Format(0, 1, 1), "border"), "5/5/5/5");
  EXPECT_EQ(FormatField(xls.Format(0, 1, 1), "bcolour"), "39/39/39/39");
  EXPECT_EQ(FormatField(xls.Format(0, 7, 1), "border"), "0/0/0/0");
  // A black fill takes palette position 1 (colour index 9); no fill of its
  // own stays without a pattern.
  EXPECT_EQ(FormatField(xls.Format(0, 4, 1), "fill"), "1/9");
  EXPECT_EQ(FormatField(xls.Format(0, 0, 0), "fill"), "0/64");

  // The standard palette, indices 8..63.
  const auto palette = xls.All("palette");
  ASSERT_EQ(palette.size(), 56u);
  EXPECT_EQ(xls.Value({"palette", "8"}), "0,0,0");
  EXPECT_EQ(xls.Value({"palette", "43"}), "255,255,153");
  EXPECT_EQ(xls.Value({"palette", "63"}), "51,51,51");
  for (int i = 0; i < 56; ++i) {
    const uint32_t rgb = TExcelBook::Palette()[i];
    EXPECT_EQ(xls.Value({"palette", std::to_string(i + 8)}),
              std::to_string(rgb >> 16) + "," + std::to_string((rgb >> 8) & 0xFF) + "," + std::to_string(rgb & 0xFF));
  }
}

TEST(ExcelWalk, FillsNeedTheColoursSwitch) {
  const TXlrdDump xls({ExportWalk("excel_walk_no_colours", false)});
  EXPECT_EQ(FormatField(xls.Format(0, 4, 1), "fill"), "0/64");
}

TEST(ExcelWalk, PalettePositionsAndColourTranslation) {
  EXPECT_EQ(PalettePosition(0x000000), 0);
  EXPECT_EQ(PalettePosition(0x0000FF), 2);   // red, stored as 0x00BBGGRR
  EXPECT_EQ(PalettePosition(0x800080), 28);  // purple stands twice: the later position wins
  EXPECT_EQ(PalettePosition(0x123456), 0);   // not in the palette
  EXPECT_EQ(PalettePosition(clWindowText), 0);
  EXPECT_EQ(GridColorToRgb(clWindow), 0xFFFFFFu);
  EXPECT_EQ(GridColorToRgb(0x0000FF), 0xFF0000u);
}

// The .xlsx file of the same form: ssconvert reads it (its values as CSV,
// and its look through Gnumeric's own .xls writer, which xlrd reads).
TEST(ExcelXlsx, TheSameFormAsXlsxReadsBackAlike) {
  const std::string path = ExportWalk("excel_xlsx_walk", true, ".xlsx");
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::string err;
  const auto sheets = testing::SsconvertSheets(path, folder, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(sheets.size(), 1u);
  const std::vector<std::vector<std::string>> want = {
      {"a\n\nb", ""}, {"", "Итого"}, {"", ""}, {"", ""}, {"0", "black"}, {"-1234", "up"}, {"12.5", "abc"}, {"12.5", "x"}};
  ASSERT_EQ(sheets[0].size(), want.size());
  for (size_t r = 0; r < want.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_GE(sheets[0][r].size(), 2u);
    EXPECT_EQ(sheets[0][r][0], want[r][0]);
    EXPECT_EQ(sheets[0][r][1], want[r][1]);
  }

  const std::string viaGnumeric = folder + "/walk-gnumeric.xls";
  const testing::TRun run = testing::RunProgram({"ssconvert", path, viaGnumeric});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const TXlrdDump xls({viaGnumeric});
  EXPECT_EQ(xls.Value({"merged", "0"}), "1,1,3,3");
  EXPECT_EQ(xls.Value({"row", "0", "2"}), "height=600 hidden=0");
  EXPECT_EQ(xls.Value({"row", "0", "5"}), "height=360 hidden=1");
  EXPECT_NE(xls.Value({"col", "0", "2"}).find("hidden=1"), std::string::npos);
  EXPECT_EQ(xls.Cell(0, 4, 0), "number 0.0");
  EXPECT_EQ(xls.Cell(0, 6, 1), "text \"abc\"");
  // Format texts (indices are the reader's own), look and fonts.
  EXPECT_NE(xls.Format(0, 4, 0).find("\"#,##;(#,##);-\""), std::string::npos);
  EXPECT_NE(xls.Format(0, 7, 0).find("\"#,##0.00;(#,##0.00);-\""), std::string::npos);
  EXPECT_NE(xls.Format(0, 6, 0).find("\"@\""), std::string::npos);
  const std::string title = xls.Format(0, 0, 0);
  EXPECT_EQ(FormatField(title, "halign"), "3");
  EXPECT_EQ(FormatField(title, "valign"), "1");
  EXPECT_EQ(FormatField(title, "wrap"), "1");
  EXPECT_EQ(FormatField(title, "indent"), "2");
  EXPECT_EQ(FormatField(title, "font").substr(0, 27), "\"Times New Roman\"/280/1/1/0");
  EXPECT_EQ(FormatField(xls.Format(0, 5, 1), "rot"), "90");
  EXPECT_EQ(FormatField(xls.Format(0, 1, 1), "border"), "5/5/5/5");
  EXPECT_EQ(FormatField(xls.Format(0, 3, 3), "border"), "5/5/5/5");
  EXPECT_EQ(FormatField(xls.Format(0, 4, 1), "fill").substr(0, 2), "1/");
  EXPECT_EQ(FormatField(xls.Format(0, 0, 0), "fill").substr(0, 2), "0/");
}

TEST(ExcelBatch, SheetsCollectInCallOrderWithTheirOwnFormats) {
  const std::string path = testing::FreshFolder("excel_batch") + "/batch.xls";
  auto first = PlainGrid({"1"});
  auto second = WalkGrid();
  TFastGridExcel excel;
  excel.Grid = second.get();
  excel.ExportGrid("", "A", first.get(), false, false);
  EXPECT_TRUE(excel.Pending());
  EXPECT_FALSE(std::filesystem::exists(path));
  excel.ExportGrid(path, "B", nullptr, true, false);
  EXPECT_FALSE(excel.Pending());

  const TXlrdDump xls({path});
  EXPECT_TRUE(xls.Problems().empty()) << ::testing::PrintToString(xls.Problems());
  ASSERT_EQ(xls.All("sheet").size(), 2u);
  EXPECT_EQ(xls.All("sheet")[0][2], "\"A\"");
  EXPECT_EQ(xls.All("sheet")[1][2], "\"B\"");
  EXPECT_EQ(xls.Cell(0, 0, 0), "text \"1\"");
  EXPECT_EQ(xls.Cell(1, 4, 0), "number 0.0");
  std::string err;
  EXPECT_EQ(testing::SsconvertSheets(path, std::filesystem::path(path).parent_path().string(), err).size(), 2u);
  EXPECT_EQ(err, "");
  // The plain grid's default style and the walk fixture's eight styles.
  EXPECT_EQ(xls.Value({"xfcount"}), "25");
}

TEST(ExcelBatch, AFailingCallDropsTheWholePendingWorkbook) {
  const std::string folder = testing::FreshFolder("excel_batch_failure");
  auto grid = PlainGrid({"x"});
  TFastGridExcel excel;
  excel.ExportGrid("", "A", grid.get(), false, false);
  EXPECT_THROW(excel.ExportGrid(folder + "/missing/out.xls", "B", grid.get(), true, false), EExcelError);
  EXPECT_FALSE(excel.Pending());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_THROW(excel.ExportGrid(folder + "/out.xls", "C", nullptr, true, false), EExcelError);
}

TEST(ExcelSheetNames, NamesExcelRefusesAreMended) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string mended;
  };
  const Case cases[] = {
      {"Баланс", {}, "Баланс"},
      {"a[1]:b*c?d/e\\f", {}, "a_1__b_c_d_e_f"},
      {"Отчет о движении денежных средств за год", {}, "Отчет о движении денежных средс"},
      {"'quoted'", {}, "_quoted_"},
      {"", {}, "Лист"},
      {"tab\there", {}, "tab here"},
      {"Итоги", {"ИТОГИ"}, "Итоги (2)"},
      {"A", {"a", "A (2)"}, "A (3)"},
      {"Отчет о движении денежных средс", {"отчет о движении денежных средс"}, "Отчет о движении денежных с (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MendSheetName(c.name, c.taken), c.mended);
  }
}

TEST(ExcelSheetNames, MendedNamesReachTheFile) {
  const std::string path = testing::FreshFolder("excel_sheet_names") + "/names.xls";
  auto grid = PlainGrid({"x"});
  TFastGridExcel excel;
  excel.ExportGrid("", "Форма 1/2: [итог]", grid.get(), false, false);
  excel.ExportGrid(path, "форма 1_2_ _итог_", grid.get(), true, false);
  const TXlrdDump xls({path});
  EXPECT_TRUE(xls.Problems().empty());
  ASSERT_EQ(xls.All("sheet").size(), 2u);
  EXPECT_EQ(xls.All("sheet")[0][2], JsonString("Форма 1_2_ _итог_"));
  EXPECT_EQ(xls.All("sheet")[1][2], JsonString("форма 1_2_ _итог_ (2)"));
  std::string err;
  EXPECT_EQ(testing::SsconvertSheets(path, std::filesystem::path(path).parent_path().string(), err).size(), 2u);
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace vexa
