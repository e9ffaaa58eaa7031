// The command line's export: a demo form with its data into .xls and .xlsx,
// usage errors, and failures that leave no file.

#include "printing/excel/excel_export_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/testing/test_files.h"
#include "printing/excel/excel_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using testing::JsonString;
using testing::TXlrdDump;

const std::string kExamples = vexa::testing::TestDataDir() + "/../examples";
const std::string kF2 = kExamples + "/forms/F2.vrk";
const std::string kF2Data = kExamples + "/expected/alfa/F2.vrk";

struct TResult {
  int status;
  std::string out, err;
};

TResult RunExport(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = RunExcelExportCommand(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(ExportCommand, AFormWithItsDataBecomesASheet) {
  const std::string folder = testing::FreshFolder("export_command");
  const std::string xls = folder + "/f2.xls";
  TResult r = RunExport({kF2, kF2Data, "-o", xls});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, xls + "\n");
  const TXlrdDump dump({xls});
  EXPECT_TRUE(dump.Problems().empty()) << ::testing::PrintToString(dump.Problems());
  ASSERT_EQ(dump.All("sheet").size(), 1u);
  EXPECT_EQ(dump.All("sheet")[0][2], "\"F2\"");  // the form id by default
  // The list's three lines follow the heading rows: the third line's code
  // and name, and its number as a number.
  EXPECT_EQ(dump.Cell(0, 6, 0), "text \"7802000022\"");
  EXPECT_EQ(dump.Cell(0, 6, 1), "text " + JsonString("АО «Вектор»"));
  EXPECT_EQ(dump.Cell(0, 6, 2), "number 80.0");
  EXPECT_EQ(testing::FormatField(dump.Format(0, 6, 2), "fmt"), "166");

  const std::string xlsx = folder + "/f2.XLSX";
  r = RunExport({kF2, kF2Data, "--output=" + xlsx, "--sheet", "Дебиторы: [2026]"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string err;
  const auto sheets = testing::SsconvertSheets(xlsx, folder, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_GE(sheets[0].size(), 7u);
  EXPECT_EQ(sheets[0][6][0], "7802000022");
  EXPECT_EQ(sheets[0][6][1], "АО «Вектор»");
  // ssconvert names the sheet in its own file name; xlrd cannot read
  // .xlsx, so the name is checked through Gnumeric's .xls copy.
  const std::string copy = folder + "/f2-copy.xls";
  EXPECT_EQ(testing::RunProgram({"ssconvert", xlsx, copy}).status, 0);
  const TXlrdDump viaCopy({copy});
  ASSERT_EQ(viaCopy.All("sheet").size(), 1u);
  EXPECT_EQ(viaCopy.All("sheet")[0][2], JsonString("Дебиторы_ _2026_"));
}

TEST(ExportCommand, UsageErrorsAndFailures) {
  const std::string folder = testing::FreshFolder("export_command_errors");
  const std::string out = folder + "/out.xls";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{}, 2, "no template given"},
      {{kF2}, 2, "no output file given"},
      {{kF2, "-o"}, 2, "needs a file name"},
      {{kF2, "-o", folder + "/out.csv"}, 2, "must end in .xls or .xlsx"},
      {{kF2, "--sheet"}, 2, "needs a name"},
      {{kF2, "--frobnicate", "-o", out}, 2, "unknown option '--frobnicate'"},
      {{kF2, folder + "/no-such-data.vrk", "-o", out}, 1, "Файл данных не найден: " + folder + "/no-such-data.vrk"},
      {{folder + "/no-such-form.vrk", "-o", out}, 1, "no-such-form.vrk"},
      {{kF2, "-o", folder + "/missing/out.xls"}, 1, "Не удалось записать файл " + folder + "/missing/out.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TResult r = RunExport(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace vexa
