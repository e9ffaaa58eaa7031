// The grid's printing side and the report grid's tasks, judged on PDF pages
// through poppler (pdftotext, pdfinfo).
#include "printing/pages/grid_print.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "base/fs_util.h"
#include "editor/ui/ui_test_support.h"
#include "printing/pages/page_files.h"
#include "printing/pages/pages_test_support.h"
#include "printing/pages/pdf_pages.h"
#include "printing/pages/print_command.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::PdfInfo;
using testing::PdfText;
using testing::ScratchFolder;

const std::string kForms = vexa::testing::ExamplesDir() + "/forms/";
const std::string kData = vexa::testing::ExamplesDir() + "/data/alfa/2026-03-31/";
// The list template that the long-list and editing tests fill with generated rows.
const std::string kList = vexa::testing::TestDataDir() + "/printing/list.vrk";

// Prints the tasks through the report grid into `pdf`; the pass's result.
TPassResult PrintTasks(const std::vector<std::string>& tasks, const std::string& pdf,
                       const std::function<void(TFastPrinting&)>& setup = {}) {
  // The folder is named after the running test, so tests never share page files.
  const std::string folder =
      ScratchFolder(std::string("grid-pages-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TFastPrinting engine(folder);
  // Numbers at the bottom right, first page included, which DemoFormsIntoOnePdf reads back from
  // page 1.
  engine.Settings().PageNumbers = pnBottomRight;
  engine.Settings().NumberOnFirstPage = true;
  if (setup) setup(engine);
  engine.SetTaskProvider(std::make_shared<TRepGridTaskProvider>());
  // Each task continues the numbering (start page 0), has type 0 and asks for a page break.
  for (const std::string& t : tasks) engine.AddTask(t, 0, 0, true);
  engine.Print();
  EXPECT_TRUE(engine.WaitIdle(60000));
  // The PDF is written only when the pass produced pages.
  if (engine.LastResult().pagesWritten > 0) WritePagesPdf(folder, pdf);
  return engine.LastResult();
}

bool Contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(TaskNameTest, ItemsAndFlags) {
  struct Case {
    const char *form, *data;
    bool reverse, hideEmpty;
    const char* name;
  } cases[] = {
      {"a.xml", "", true, true, "a.xml,X,R"},
      {"a.xml", "", false, false, "a.xml"},
      {"f.xml", "d1.xml", true, true, "f.xml,d1.xml,X,R"},
      {"f.xml", "d1.xml,d2.xml", true, false, "f.xml,d1.xml,d2.xml,R"},
  };
  // Flags come after the data, X before R; empty data adds nothing.
  for (const Case& c : cases) EXPECT_EQ(MakeTaskName(c.form, c.data, c.reverse, c.hideEmpty), c.name);
}

TEST(GridTaskProviderTest, WhatANameYields) {
  TRepGridTaskProvider provider;
  std::vector<std::string> messages;
  TPrintOptions options;
  // Set only to see MakeTask clear it.
  options.PrintRange = {1, 1, 2, 2};
  // A name without "," loads the template and prints nothing.
  int before = 0;
  // Counts preparations, showing that a name without a comma still loads the template.
  provider.Grid().OnBeforePrint = [&](TFastRepGrid&) { ++before; };
  EXPECT_EQ(provider.MakeTask(kForms + "F1.vrk", &options, messages), nullptr);
  EXPECT_EQ(before, 1);
  EXPECT_FALSE(options.HasRange());  // the range is reset for every task
  // "X" is a flag, not a data file, so it adds no message and yields a printer.
  EXPECT_NE(provider.MakeTask(kForms + "F1.vrk,X", nullptr, messages), nullptr);
  EXPECT_TRUE(messages.empty());
  // A missing data file is named; the task still prints.
  EXPECT_NE(provider.MakeTask(kForms + "F1.vrk,/no/such.xml", nullptr, messages), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Файл данных не найден: /no/such.xml");
  // A missing template cannot be printed.
  EXPECT_THROW(provider.MakeTask("/no/such.vrk,d.xml", nullptr, messages), std::runtime_error);
}

TEST(GridPrintTest, DemoFormsIntoOnePdf) {
  const std::string pdf = ScratchFolder("demo.pdf");
  // Three forms of one page each; the fourth task's missing template becomes a message while the
  // others still print.
  const TPassResult r = PrintTasks({kForms + "F1.vrk," + kData + "F1.vrk", kForms + "F2.vrk," + kData + "F2.vrk",
                                    kForms + "F3.vrk," + kData + "F3.vrk", "/no/such/form.vrk,x.xml"},
                                   pdf);
  EXPECT_EQ(r.pagesWritten, 3);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("/no/such/form.vrk"), std::string::npos);
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595 x 842 pts (A4)");
  const std::string page1 = PdfText(pdf, 1, 1);
  EXPECT_TRUE(Contains(page1, "Форма F1. Сведения об активах и пассивах")) << page1;
  EXPECT_TRUE(Contains(page1, "Денежные средства")) << page1;
  EXPECT_TRUE(Contains(page1, "380")) << page1;
  // The number sits at the bottom right: the last line holds it, far right.
  std::string last = page1.substr(0, page1.find_last_not_of("\n\f ") + 1);
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_EQ(last.substr(last.find_first_not_of(' ')), "1") << page1;
  EXPECT_GT(last.size(), 60u);
  EXPECT_TRUE(Contains(PdfText(pdf, 2, 2), "Форма F2"));
  EXPECT_TRUE(Contains(PdfText(pdf, 3, 3), "Форма F3"));
}

TEST(GridPrintTest, ALongListRepeatsItsHeadingOnEveryPage) {
  const std::string data = ScratchFolder("list-data.xml");
  // 150 generated rows, enough for at least four pages.
  testing::WriteListData(data, 150);
  const std::string pdf = ScratchFolder("list.pdf");
  const TPassResult r = PrintTasks({kList + "," + data}, pdf);
  ASSERT_GE(r.pagesWritten, 4);
  const std::string page1 = PdfText(pdf, 1, 1), page2 = PdfText(pdf, 2, 2);
  const std::string lastPage = PdfText(pdf, r.pagesWritten, r.pagesWritten);
  EXPECT_TRUE(Contains(page1, "Форма L1. Перечень договоров"));
  // The title appears on page 1 only, while the column headings below repeat on every page.
  EXPECT_FALSE(Contains(page2, "Форма L1"));  // the title is no heading
  for (const std::string& page : {page1, page2, lastPage}) {
    EXPECT_TRUE(Contains(page, "Контрагент ")) << page;
    EXPECT_TRUE(Contains(page, "Сумма, руб.")) << page;
  }
  EXPECT_TRUE(Contains(page1, "Контрагент 1 "));
  EXPECT_TRUE(Contains(page1, "100.50"));
  EXPECT_TRUE(Contains(lastPage, "Контрагент 150"));
  EXPECT_TRUE(Contains(lastPage, "15 000.50")) << lastPage;
  EXPECT_TRUE(Contains(lastPage, "Руководитель организации"));
  // Every line is printed exactly once.
  std::string all = PdfText(pdf);
  for (int n : {1, 37, 38, 39, 40, 41, 99, 150}) {
    // The trailing space keeps "Контрагент 1 " from matching "Контрагент 15"; a second find after
    // the first must fail, so no row is printed twice.
    const std::string line = "Контрагент " + std::to_string(n) + " ";
    size_t first = all.find(line);
    EXPECT_NE(first, std::string::npos) << n;
    EXPECT_EQ(all.find(line, first + 1), std::string::npos) << n;
  }
}

TEST(GridPrintTest, TheWindowsGridAndReportTasks) {
  // The window's own grid, a range of it.
  TFastRepGrid grid;
  grid.LoadWholeTemplateFile(kForms + "F1.vrk");
  grid.SetWorkMode(wmWork);
  grid.LoadDataFile(kData + "F1.vrk", false);
  const std::string folder = ScratchFolder("window-pages");
  const std::string pdf = ScratchFolder("window.pdf");
  {
    TFastPrinting engine(folder);
    // Rows 1 to 5 only: row 5 is printed and row 7 is not.
    const TGridRect range{1, 1, 4, 5};
    PrintGrid(engine, grid, &range);
    ASSERT_TRUE(engine.WaitIdle(60000));
    // The flag is off again, so EndPrint ran on the engine's copy.
    EXPECT_FALSE(grid.Printing());
    WritePagesPdf(folder, pdf);
    const std::string text = PdfText(pdf);
    EXPECT_TRUE(Contains(text, "Форма F1"));
    EXPECT_TRUE(Contains(text, "Денежные средства"));  // row 5
    EXPECT_FALSE(Contains(text, "Запасы"));             // row 7
    // The report's forms with their data, the second on the same page.
    PrintReportTasks(engine, {{kForms + "F2.vrk", {kData + "F2.vrk"}},
                              {kForms + "F1.vrk", {kData + "F1.vrk"}, false, false, 0, false}});
    ASSERT_TRUE(engine.WaitIdle(60000));
    EXPECT_EQ(engine.LastResult().pagesWritten, 2);  // page 1 written twice
    WritePagesPdf(folder, pdf);
  }
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  const std::string text = PdfText(pdf);
  EXPECT_LT(text.find("Форма F2"), text.find("Форма F1"));
}

// The pages of a grid handed over to a fresh engine, as PDF text; `pages`
// gets the count.
std::string PrintedText(std::unique_ptr<TFastGrid> grid, const std::string& name, int& pages) {
  const std::string folder = ScratchFolder(name + "-pages"), pdf = ScratchFolder(name + ".pdf");
  TFastPrinting engine(folder);
  // The grid is handed over, so the engine draws it without a copy.
  PrintGrid(engine, std::move(grid));
  EXPECT_TRUE(engine.WaitIdle(60000));
  pages = engine.LastResult().pagesWritten;
  WritePagesPdf(folder, pdf);
  return PdfText(pdf);
}

// The first line where two texts part, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto lineOf = [&](const std::string& s) { return s.substr(line, s.find('\n', line) - line); };
  return "\n  expected: " + lineOf(a) + "\n  printed:  " + lineOf(b);
}

TEST(GridPrintTest, TheWindowEditsItsGridWhileItsPagesAreDrawn) {
  const std::string data = ScratchFolder("edited-list.xml");
  // 4000 rows give a pass long enough to edit the grid while pages are drawn.
  testing::WriteListData(data, 4000);
  auto load = [&](TFastRepGrid& g) {
    g.LoadWholeTemplateFile(kList);
    g.SetWorkMode(wmWork);
    g.LoadDataFile(data, false);
  };
  auto untouched = std::make_unique<TFastRepGrid>();
  TFastRepGrid grid;
  load(*untouched);
  load(grid);
  int expectedPages = 0;
  // The reference text comes from an identical grid that nobody touches.
  const std::string expected = PrintedText(std::move(untouched), "untouched", expectedPages);
  ASSERT_GE(expectedPages, 100);
  ASSERT_TRUE(Contains(expected, "Контрагент 4000"));

  const std::string folder = ScratchFolder("edited-pages"), pdf = ScratchFolder("edited.pdf");
  TFastPrinting engine(folder);
  // PrintGrid takes a copy here, so all the edits below must stay off the pages.
  PrintGrid(engine, grid);
  // The user goes on at once: every name changed, then lines inserted,
  // filled, deleted and undone until the last page is written.
  const int firstLine = 4;
  for (int row = firstLine; row < firstLine + 4000; ++row) grid.SetValue(*RepRangeAt(grid, 2, row), "Изменено");
  int edits = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Inserts, fills and deletes lines, undoing every third round, until the pass ends or 60 seconds
  // pass.
  while (engine.Busy() && std::chrono::steady_clock::now() < deadline) {
    const int row = firstLine + edits % 500;
    ASSERT_TRUE(grid.RowOperation(roInsertLineAfter, row));
    grid.SetValue(*RepRangeAt(grid, 3, row + 1), "777");
    ASSERT_TRUE(grid.RowOperation(roDeleteLine, firstLine));
    if (edits % 3 == 0) grid.Undo();
    ++edits;
  }
  ASSERT_TRUE(engine.WaitIdle(60000));
  // At least one round proves the edits overlapped the pass.
  EXPECT_GT(edits, 0) << "the pass ended before the edits began";
  EXPECT_FALSE(engine.LastResult().failed);
  // Same page count and text as the untouched grid, with none of the renamed cells.
  EXPECT_EQ(engine.LastResult().pagesWritten, expectedPages);
  WritePagesPdf(folder, pdf);
  const std::string printed = PdfText(pdf);
  EXPECT_FALSE(Contains(printed, "Изменено"));
  EXPECT_TRUE(printed == expected) << FirstDifference(expected, printed);

  // The window's grid kept the edits, and the next print shows them.
  EXPECT_EQ(RepRangeAt(grid, 2, grid.MaxRow() - 2)->text, "Изменено");
  const TGridRect top{1, 1, 4, 10};
  PrintGrid(engine, grid, &top);
  ASSERT_TRUE(engine.WaitIdle(60000));
  WritePagesPdf(folder, pdf);
  EXPECT_TRUE(Contains(PdfText(pdf), "Изменено"));
}

TEST(GridPrintTest, CommandLine) {
  const std::string pdf = ScratchFolder("cli.pdf");
  std::ostringstream out, err;
  // Page numbers at the top centre, so the first text on the page is "1".
  EXPECT_EQ(RunPrintCommand({"--pdf", pdf, kForms + "F1.vrk", kData + "F1.vrk", "--numbers", "top-center",
                             "--margins", "25,10,10,10"},
                            out, err),
            0)
      << err.str();
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  const std::string text = PdfText(pdf);
  EXPECT_TRUE(Contains(text, "Форма F1"));
  // The number comes first at the top.
  EXPECT_EQ(text.substr(text.find_first_not_of(" \n"), 2), "1\n") << text;

  // Usage errors end with status 2 and failures at run time with 1; each message is checked as a
  // substring of the error stream.
  struct Bad {
    std::vector<std::string> args;
    int status;
    const char* message;
  } bad[] = {
      {{kForms + "F1.vrk"}, 2, "no output file"},
      {{"--pdf", pdf}, 2, "no template"},
      {{"--pdf", pdf, "--margins", "1,2,3", kForms + "F1.vrk"}, 2, "four numbers"},
      {{"--pdf", pdf, "--numbers", "middle", kForms + "F1.vrk"}, 2, "unknown page-number position"},
      {{"--pdf", pdf, "/no/such.vrk"}, 1, "шаблон формы не найден: /no/such.vrk"},
      {{"--pdf", "/no/such/dir/x.pdf", kForms + "F1.vrk"}, 1, "Не удалось записать файл /no/such/dir/x.pdf"},
  };
  for (const Bad& b : bad) {
    std::ostringstream o, e;
    EXPECT_EQ(RunPrintCommand(b.args, o, e), b.status) << e.str();
    EXPECT_NE(e.str().find(b.message), std::string::npos) << e.str();
  }
}

}  // namespace
}  // namespace vexa
