// The .xls writer under load and at the format's limits, judged by xlrd and
// Gnumeric's ssconvert: shared strings across many CONTINUE records, merged
// areas beyond one record, cut texts, refused sheets and targets.

#include "printing/excel/biff8_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/test_files.h"
#include "base/utf8.h"
#include "printing/excel/FastGridExcel.h"
#include "printing/excel/excel_test_grids.h"
#include "printing/excel/excel_test_support.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using testing::JsonString;
using testing::TXlrdDump;

// Concatenates piece times times; zero or negative times give an empty string.
std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// Distinct texts of every kind the string table splits differently: Latin
// (one byte a character), Latin-1 (still one byte), Cyrillic (two bytes),
// characters beyond the basic plane (surrogate pairs that must not be cut)
// and lengths that walk the split point across every offset.
std::string StressText(int i) {
  const std::string n = std::to_string(i);
  // i % 4 picks the kind and the moduli 37, 23, 11 and 50 vary the lengths so string ends fall at
  // many record offsets; i = 5 gives "строка 5 " followed by five ж.
  switch (i % 4) {
    case 0: return "row-" + n + "-" + Repeat("x", i % 37);
    case 1: return "строка " + n + " " + Repeat("ж", i % 23);
    case 2: return "café " + n + Repeat("é", i % 11);
    // Each repeated character is two UTF-16 units, so 1 to 50 of them give 2 to 100 units.
    default: return Repeat("𝄞", 1 + i % 50) + " " + n;
  }
}

TEST(XlsStrings, FortyThousandStringsAcrossContinueRecordsReadBackIntact) {
  const std::string folder = testing::FreshFolder("xls_sst_stress");
  const std::string path = folder + "/strings.xls";
  // 20,000 rows of two columns give 40,000 distinct texts, far more than one SST record holds.
  constexpr int kRows = 20000;
  TFastGrid grid;
  grid.SetSize(2, kRows + 1);
  std::vector<std::string> texts;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= 2; ++c) {
      // The text of grid row r and column c (both from 1) sits at (r - 1) * 2 + c - 1, which the
      // checks read back as r * 2 + c with 0-based indexes.
      texts.push_back(StressText((r - 1) * 2 + c - 1));
      grid.SetText(grid.EnsureRange({c, r, c, r}), texts.back());
    }
  }
  // Texts longer than a record, and one beyond the cell limit.
  const std::string longLatin = Repeat("L", 10000), longCyrillic = Repeat("Ю", 9000), tooLong = Repeat("z", 40000);
  grid.SetText(grid.EnsureRange({1, kRows + 1, 1, kRows + 1}), longLatin);
  grid.SetText(grid.EnsureRange({2, kRows + 1, 2, kRows + 1}), longCyrillic + tooLong);
  TFastGridExcel excel;
  excel.ExportGrid(path, "strings", &grid, true, false);

  const TXlrdDump xls({path});
  EXPECT_TRUE(xls.Problems().empty()) << ::testing::PrintToString(xls.Problems());
  int wrong = 0;
  // Stops after five mismatches to keep the failure output short.
  for (int r = 0; r < kRows && wrong < 5; ++r) {
    for (int c = 0; c < 2; ++c) {
      if (xls.Cell(0, r, c) != "text " + JsonString(texts[r * 2 + c])) {
        ADD_FAILURE() << "xlrd, row " << r << " col " << c << ": " << xls.Cell(0, r, c);
        ++wrong;
      }
    }
  }
  EXPECT_EQ(xls.Cell(0, kRows, 0), "text " + JsonString(longLatin));
  // Cut to 32,767 characters.
  const std::string cut = longCyrillic + Repeat("z", 32767 - 9000);
  EXPECT_EQ(xls.Cell(0, kRows, 1), "text " + JsonString(cut));

  std::string err;
  const auto sheets = testing::SsconvertSheets(path, folder, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_GE(sheets[0].size(), static_cast<size_t>(kRows + 1));
  wrong = 0;
  for (int r = 0; r < kRows && wrong < 5; ++r) {
    for (int c = 0; c < 2; ++c) {
      const auto& row = sheets[0][r];
      if (row.size() <= static_cast<size_t>(c) || row[c] != texts[r * 2 + c]) {
        ADD_FAILURE() << "ssconvert, row " << r << " col " << c;
        ++wrong;
      }
    }
  }
  EXPECT_EQ(sheets[0][kRows][0], longLatin);
  EXPECT_EQ(sheets[0][kRows][1], cut);
}

TEST(XlsMerged, MoreMergedAreasThanOneRecordHolds) {
  const std::string folder = testing::FreshFolder("xls_merged_split");
  const std::string path = folder + "/merged.xls";
  constexpr int kAreas = 2100;  // two full records and a part
  auto grid = testing::MergedGrid(kAreas);
  TFastGridExcel excel;
  excel.ExportGrid(path, "m", grid.get(), true, false);
  const TXlrdDump xls({path});
  EXPECT_TRUE(xls.Problems().empty()) << ::testing::PrintToString(xls.Problems());
  const auto merged = xls.All("merged");
  ASSERT_EQ(merged.size(), static_cast<size_t>(kAreas));
  EXPECT_EQ(merged.front()[2], "0,1,0,2");
  // Index 1027 is the first area of the second MERGEDCELLS record, so this checks the chunk
  // boundary.
  EXPECT_EQ(merged[1027][2], "1027,0,1027,1");
  EXPECT_EQ(merged.back()[2], "2099,0,2099,1");
  std::string err;
  const auto sheets = testing::SsconvertSheets(path, folder, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0][2099][0], "2100");
}

TEST(XlsLimits, SheetsBeyondTheFormatFailClearlyAndLeaveTheTargetAlone) {
  const std::string folder = testing::FreshFolder("xls_limits");
  const std::string path = folder + "/report.xls";
  testing::WriteFile(path, "old content");
  struct Case {
    int cols, rows;
    const char* says;
  };
  // Each case is one beyond a limit, 257 columns or 65,537 rows; the message must name the limit
  // and point to .xlsx.
  for (const Case& c : {Case{257, 2, "256 столбцов"}, Case{2, 65537, "65536 строк"}}) {
    SCOPED_TRACE(c.says);
    TFastGrid grid;
    grid.SetSize(c.cols, c.rows);
    TFastGridExcel excel;
    try {
      excel.ExportGrid(path, "big", &grid, true, false);
      ADD_FAILURE() << "no error";
    } catch (const EExcelError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(".xlsx"), std::string::npos) << e.what();
    }
    // The old file must survive each failed export.
    EXPECT_EQ(testing::ReadFile(path), "old content");
  }
  // Formats: one a style, 4,000 at most.
  TFastGrid grid;
  grid.SetSize(1, 4001);
  // Every row gets its own font size, 1 to 4,001, so the styles differ pairwise; only EExcelError
  // is checked, not which limit tripped.
  for (int r = 1; r <= 4001; ++r) {
    TFastRange* range = grid.EnsureRange({1, r, 1, r});
    grid.ChangeRangeStyle(range, [r](TFastStyle& s) { s.font.size = r; });
  }
  TFastGridExcel excel;
  EXPECT_THROW(excel.ExportGrid(path, "styles", &grid, true, false), EExcelError);
  EXPECT_EQ(testing::ReadFile(path), "old content");
  // Nothing but the target in the folder: no temporary file stays.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(XlsTarget, AnUnwritableTargetFailsWithItsNameAndLeavesNoFile) {
  const std::string folder = testing::FreshFolder("xls_target");
  TFastGrid grid;
  grid.SetText(grid.EnsureRange({1, 1, 1, 1}), "x");
  // A target under a missing folder and a target that is a folder itself; each error must name its
  // path.
  const std::string cases[] = {folder + "/no-such-folder/out.xls", folder};
  for (const std::string& target : cases) {
    SCOPED_TRACE(target);
    TFastGridExcel excel;
    try {
      excel.ExportGrid(target, "s", &grid, true, false);
      ADD_FAILURE() << "no error";
    } catch (const EExcelError& e) {
      EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
  }
  // No temporary or partial file may remain after either failure.
  EXPECT_TRUE(fs::is_empty(folder));
  // A folder the user may not write (root may write anywhere, so only as a
  // user).
  if (::geteuid() != 0) {
    fs::create_directory(folder + "/locked");
    // Read and execute only, so no file can be created inside.
    fs::permissions(folder + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    TFastGridExcel excel;
    EXPECT_THROW(excel.ExportGrid(folder + "/locked/out.xls", "s", &grid, true, false), EExcelError);
    EXPECT_TRUE(fs::is_empty(folder + "/locked"));
  }
}

TEST(XlsTarget, AnEmptyGridGivesAnEmptySheetInBothFormats) {
  const std::string folder = testing::FreshFolder("xls_empty");
  TFastGrid grid;
  // A zero-sized grid must still give one readable sheet in both formats.
  grid.SetSize(0, 0);
  for (const char* name : {"/empty.xls", "/empty.xlsx"}) {
    SCOPED_TRACE(name);
    TFastGridExcel excel;
    excel.ExportGrid(folder + name, "s", &grid, true, false);
    std::string err;
    EXPECT_EQ(testing::SsconvertSheets(folder + name, folder, err).size(), 1u);
    EXPECT_EQ(err, "");
  }
  const TXlrdDump xls({folder + "/empty.xls"});
  EXPECT_TRUE(xls.Problems().empty()) << ::testing::PrintToString(xls.Problems());
  EXPECT_EQ(xls.Value({"sheet", "0"}), "\"s\" 0 0");
}

TEST(XlsTarget, AnExistingFileIsReplacedWhole) {
  const std::string folder = testing::FreshFolder("xls_replace");
  const std::string path = folder + "/out.xls";
  // A large old file; after the export xlrd must read a clean workbook and the folder must hold
  // that one file only.
  testing::WriteFile(path, std::string(100000, 'q'));
  TFastGrid grid;
  grid.SetText(grid.EnsureRange({1, 1, 1, 1}), "new");
  TFastGridExcel excel;
  excel.ExportGrid(path, "s", &grid, true, false);
  const TXlrdDump xls({path});
  EXPECT_TRUE(xls.Problems().empty());
  EXPECT_EQ(xls.Cell(0, 0, 0), "text \"new\"");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vexa
