// The stress workbook (the demo's forms and a list of 20,000 lines with
// 40,000 distinct strings) as .xls and .xlsx, opened by all three readers:
// xlrd, Gnumeric's ssconvert and LibreOffice (one headless run converting
// every file to CSV, one converting a form to PDF). LibreOffice is slow to
// start, so it runs here only, with a time limit of its own.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/cp1251.h"
#include "base/testing/test_files.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "printing/excel/FastGridExcel.h"
#include "printing/excel/excel_test_grids.h"
#include "printing/excel/excel_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using testing::JsonString;
using testing::TXlrdDump;

const std::string kExamples = vexa::testing::TestDataDir() + "/../examples";
constexpr int kLines = 20000;
// The list's first line sits below the form's four rows of title and
// headings (0-based row 4).
constexpr int kFirstListRow = 4;

std::string Code(int line) { return "ИНН-" + std::to_string(7700000000LL + line); }
std::string Name(int line) {
  return (line % 2 ? "ООО «Контрагент № " : "Counterparty \"") + std::to_string(line) + (line % 2 ? "»" : "\" Ltd");
}

// F2's data with a list of kLines lines: two distinct strings a line.
std::string WriteListData(const std::string& folder) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<form id=\"F2\"><table id=\"deb\">\n";
  for (int line = 1; line <= kLines; ++line) {
    xml += "<line id=\"" + std::to_string(line) + "\"><col id=\"1\">" + Code(line) + "</col><col id=\"2\">" + Name(line) +
           "</col><col id=\"3\">" + std::to_string(line) + "</col></line>\n";
  }
  xml += "</table></form>\n";
  const std::string path = folder + "/list.vrk";
  testing::WriteFile(path, Utf8ToCp1251(xml));
  return path;
}

std::unique_ptr<TFastRepGrid> Form(const std::string& form, const std::string& data) {
  auto grid = std::make_unique<TFastRepGrid>();
  grid->LoadWholeTemplateFile(kExamples + "/forms/" + form + ".vrk");
  grid->SetWorkMode(wmWork);
  grid->LoadDataFile(data, false);
  return grid;
}

// The demo's three forms, then the long list, as one workbook.
void ExportStress(const std::string& listData, const std::string& path) {
  TFastGridExcel excel;
  for (const char* form : {"F1", "F2", "F3"}) {
    auto grid = Form(form, kExamples + "/expected/alfa/" + form + ".vrk");
    excel.ExportGrid("", form, grid.get(), false, true);
  }
  auto list = Form("F2", listData);
  ASSERT_EQ(list->MaxRow(), kLines + 5);
  excel.ExportGrid(path, "Список", list.get(), true, true);
}

// Every string of the list in a reader's CSV rows of the list's sheet.
void ExpectListIntact(const std::vector<std::vector<std::string>>& rows, const std::string& reader) {
  SCOPED_TRACE(reader);
  ASSERT_GE(rows.size(), static_cast<size_t>(kFirstListRow + kLines));
  int wrong = 0;
  for (int line = 1; line <= kLines && wrong < 5; ++line) {
    const auto& row = rows[kFirstListRow + line - 1];
    if (row.size() < 2 || row[0] != Code(line) || row[1] != Name(line)) {
      ADD_FAILURE() << "line " << line << ": " << ::testing::PrintToString(row);
      ++wrong;
    }
  }
}

std::vector<std::vector<std::string>> ReadIf(const std::string& path) {
  if (!fs::exists(path)) {
    ADD_FAILURE() << "no " << path;
    return {};
  }
  return testing::ReadCsv(path);
}

TEST(ExcelReaders, StressWorkbookOpensInAllThreeReadersWithEveryStringIntact) {
  const std::string folder = testing::FreshFolder("excel_office_stress");
  const std::string listData = WriteListData(folder);
  const std::string xls = folder + "/stress.xls", xlsx = folder + "/stressx.xlsx";
  ExportStress(listData, xls);
  ExportStress(listData, xlsx);

  // xlrd: the four sheets in order, the list's strings, the demo's values.
  const TXlrdDump dump({xls});
  EXPECT_TRUE(dump.Problems().empty()) << ::testing::PrintToString(dump.Problems());
  const auto sheets = dump.All("sheet");
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[3][2], JsonString("Список"));
  EXPECT_EQ(dump.Cell(1, 6, 1), "text " + JsonString("АО «Вектор»"));
  int wrong = 0;
  for (int line = 1; line <= kLines && wrong < 5; ++line) {
    const int row = kFirstListRow + line - 1;
    if (dump.Cell(3, row, 0) != "text " + JsonString(Code(line)) ||
        dump.Cell(3, row, 1) != "text " + JsonString(Name(line))) {
      ADD_FAILURE() << "xlrd, line " << line << ": " << dump.Cell(3, row, 1);
      ++wrong;
    }
  }

  // ssconvert, both files.
  for (const std::string& file : {xls, xlsx}) {
    SCOPED_TRACE(file);
    std::string err;
    const auto gnumeric = testing::SsconvertSheets(file, folder, err);
    EXPECT_EQ(err, "");
    ASSERT_EQ(gnumeric.size(), 4u);
    ExpectListIntact(gnumeric[3], "ssconvert");
  }

  // The other kinds of file the tests write, for LibreOffice to open too:
  // the walk fixture in both formats, merged areas beyond one record, a
  // batch with mended sheet names.
  const std::string walkXls = folder + "/walk.xls", walkXlsx = folder + "/walkx.xlsx";
  const std::string merged = folder + "/merged.xls", names = folder + "/names.xls";
  {
    auto walk = testing::WalkGrid();
    TFastGridExcel excel;
    excel.ExportGrid(walkXls, "1", walk.get(), true, true);
    excel.ExportGrid(walkXlsx, "1", walk.get(), true, true);
    auto areas = testing::MergedGrid(2100);
    excel.ExportGrid(merged, "m", areas.get(), true, false);
    auto plain = testing::PlainGrid({"x"});
    excel.ExportGrid("", "a/b", plain.get(), false, false);
    excel.ExportGrid(names, "A/B", plain.get(), true, false);
  }

  // LibreOffice: every sheet of every file as CSV in one run (one file a
  // sheet, named after it), numbers as their formats show them.
  const std::string profile = "-env:UserInstallation=file://" + folder + "/lo-profile";
  const std::string out = folder + "/lo";
  testing::TRun lo = testing::RunProgram(
      {"soffice", profile, "--headless", "--norestore", "--convert-to",
       "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1", "--outdir", out, xls, xlsx, walkXls, walkXlsx, merged, names},
      240);
  ASSERT_EQ(lo.status, 0) << lo.err << lo.out;
  EXPECT_EQ(lo.err.find("Error"), std::string::npos) << lo.err;
  for (const std::string stem : {"stress", "stressx"}) {
    SCOPED_TRACE(stem);
    ExpectListIntact(ReadIf(out + "/" + stem + "-Список.csv"), "LibreOffice");
    // F2's third list line: its name, 80, and the empty integer that
    // "#,##;(#,##);-" shows as "-".
    const auto f2 = ReadIf(out + "/" + stem + "-F2.csv");
    ASSERT_GE(f2.size(), 7u);
    ASSERT_GE(f2[6].size(), 4u);
    EXPECT_EQ(f2[6][1], "АО «Вектор»");
    EXPECT_EQ(f2[6][2], "80");
    EXPECT_EQ(f2[6][3], "-");
  }

  for (const std::string stem : {"walk", "walkx"}) {
    SCOPED_TRACE(stem);
    const auto walk = ReadIf(out + "/" + stem + "-1.csv");
    ASSERT_EQ(walk.size(), 8u);
    EXPECT_EQ(walk[0][0], "a\n\nb");
    EXPECT_EQ(walk[1][1], "Итого");
    EXPECT_EQ(walk[4][0], "-");        // 0 through "#,##;(#,##);-"
    EXPECT_EQ(walk[5][0], "(1,234)");  // -1234 through its negative section
    EXPECT_EQ(walk[7][0], "12.50");    // "#,##0.00;(#,##0.00);-"
  }
  const auto areas = ReadIf(out + "/merged-m.csv");
  ASSERT_EQ(areas.size(), 2100u);
  EXPECT_EQ(areas[2099][0], "2100");
  EXPECT_EQ(ReadIf(out + "/names-a_b.csv").at(0).at(0), "x");
  EXPECT_EQ(ReadIf(out + "/names-A_B (2).csv").at(0).at(0), "x");

  // And a form to PDF: the page carries its texts.
  lo = testing::RunProgram({"soffice", profile, "--headless", "--norestore", "--convert-to", "pdf", "--outdir",
                            folder + "/pdf", xls},
                           240);
  ASSERT_EQ(lo.status, 0) << lo.err;
  const testing::TRun text = testing::RunProgram({"pdftotext", folder + "/pdf/stress.pdf", "-"});
  EXPECT_NE(text.out.find("Вектор"), std::string::npos);
}

}  // namespace
}  // namespace vexa
