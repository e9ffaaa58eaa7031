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
#include "printing/excel/excel_test_support.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using testing::JsonString;
using testing::TXlrdDump;

const std::string kExamples = std::string(VEXA_TESTDATA_DIR) + "/../examples";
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

  // LibreOffice: every sheet of both files as CSV in one run (one file a
  // sheet, named after it), numbers as their formats show them.
  const std::string profile = "-env:UserInstallation=file://" + folder + "/lo-profile";
  const std::string out = folder + "/lo";
  testing::TRun lo = testing::RunProgram(
      {"soffice", profile, "--headless", "--norestore", "--convert-to",
       "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1", "--outdir", out, xls, xlsx},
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
