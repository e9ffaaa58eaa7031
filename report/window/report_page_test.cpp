// From a real page in a real browser window: the page creates vexaReport,
// opens a demo form, the user types into the grid, the page saves; the data
// file holds exactly the typed values and onAfterSave reached the page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <regex>

#include "base/testing/test_files.h"
#include "editor/ui/grid_widget.h"
#include "editor/ui/inplace_editors.h"
#include "report/window/report_form.h"
#include "shell/BrowUnit.h"
#include "shell/shell_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

std::vector<TReportForm*> ShownReportWindows() {
  std::vector<TReportForm*> forms;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<TReportForm*>(w); form && form->isVisible()) forms.push_back(form);
  }
  return forms;
}

TReportForm* ShownReportWindow() {
  const std::vector<TReportForm*> forms = ShownReportWindows();
  return forms.empty() ? nullptr : forms.front();
}

// Types `text` into a cell: the first key opens the editor, Enter commits.
void TypeInto(TFastGridWidget& w, TGridCell cell, const QString& text) {
  w.MoveTo(cell.col, cell.row);
  QTest::keyClicks(&w, text.left(1));
  ASSERT_NE(w.Editor(), nullptr);
  QTest::keyClicks(w.Editor()->Widget(), text.mid(1));
  QTest::keyClick(w.Editor()->Widget(), Qt::Key_Return);
}

// The first editable value cells without a formula, in reading order.
std::vector<TGridCell> FreeValueCells(TFastRepGrid& grid, size_t count) {
  std::vector<TGridCell> cells;
  for (int row = 1; row <= grid.MaxRow() && cells.size() < count; ++row) {
    for (int col = 1; col <= grid.MaxCol() && cells.size() < count; ++col) {
      const TFastRepRange* cell = RepRangeAt(grid, col, row);
      if (cell && cell->IsValueCell() && grid.CanEditCell(*cell) && cell->formula.empty()) cells.push_back({col, row});
    }
  }
  return cells;
}

TEST(ReportFromPage, TypedValuesAreSavedAndThePageHearsOfIt) {
  const std::string folder = testing::FreshFolder("report_page");
  TVexaBrowserForm* page =
      testing::OpenPage(QUrl::fromLocalFile(QString::fromStdString(vexa::testing::TestDataDir() + "/window/report_page.html")).toString());
  ASSERT_NE(page, nullptr);
  const QString open = QStringLiteral(R"(
    const r = await window.external.createObject('vexaReport');
    window.report = r;
    r.FilePlace = '%1';
    r.FileName = 'F1.vrk';
    r.DataPlace = '%2';
    r.Caption = 'Форма F1';
    r.onAfterSave = (context, data) => { window.saves.push(data); };
    await r.edit('F1');
    return await r.Caption;)")
                           .arg(QString::fromStdString(vexa::testing::ExamplesDir() + "/forms"), QString::fromStdString(folder));
  testing::PageResult opened = testing::RunAsync(page, open);
  ASSERT_TRUE(opened.settled);
  ASSERT_TRUE(opened.ok) << opened.error.toStdString();
  EXPECT_EQ(opened.value.toString(), QStringLiteral("Форма F1"));

  TReportForm* form = ShownReportWindow();
  ASSERT_NE(form, nullptr);
  const std::vector<TGridCell> cells = FreeValueCells(form->Grid(), 2);
  ASSERT_EQ(cells.size(), 2u);
  const char* values[] = {"1234", "567"};
  for (size_t i = 0; i < cells.size(); ++i) TypeInto(form->GridWidget(), cells[i], QString::fromLatin1(values[i]));
  EXPECT_FALSE(form->IsSaved());

  testing::PageResult saved = testing::RunAsync(page, QStringLiteral(R"(
    await window.report.save(5);
    return window.saves;)"));
  ASSERT_TRUE(saved.ok) << saved.error.toStdString();
  EXPECT_EQ(saved.value.toArray(), QJsonArray({5}));
  EXPECT_TRUE(form->IsSaved());

  // The file holds the two typed values (line 10) and the totals of line 40
  // computed from them as they were typed.
  const std::string text = testing::ReadFileIfAny(folder + "/F1.vrk");
  std::vector<std::string> written;
  const std::regex col("<col id=\"\\d+\">([^<]*)</col>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), col); it != std::sregex_iterator(); ++it) {
    written.push_back((*it)[1]);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"1234", "567", "1234", "567"})) << text;

  testing::PageResult closed = testing::RunAsync(page, QStringLiteral("return await window.report.close();"));
  ASSERT_TRUE(closed.ok) << closed.error.toStdString();
  EXPECT_TRUE(closed.value.toBool());
  EXPECT_FALSE(form->isVisible());
  delete page;
}

TReportForm* ShownReportWindowTitled(const QString& title);

// Pictures to look at, in the build folder's screenshots/.
std::string Screenshot(const std::string& name) {
  const std::string folder = vexa::testing::BinaryDir() + "/screenshots";
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

// The demo's start page opens the company's forms in report windows; an
// error of the relations check opens its form at the cell it names.
TEST(ReportFromPage, DemoStartPageOpensItsForms) {
  const std::string out = testing::FreshFolder("report_demo");
  TVexaBrowserForm* page = testing::OpenPage(
      QUrl::fromLocalFile(QString::fromStdString(vexa::testing::ExamplesDir() + "/index.html")).toString() + "?out=" +
      QString::fromStdString(out));
  auto log = [&] { return page->Browser()->RunScript("document.getElementById('log').textContent").toString(); };
  auto run = [&](const QString& script) { page->Browser()->RunScript(script, false); };
  run("document.getElementById('prepare').click()");
  ASSERT_TRUE(testing::WaitFor([&] { return log().contains(QStringLiteral("данные подготовлены")); }, 60000));

  run("document.querySelectorAll('#forms button')[0].click()");
  ASSERT_TRUE(testing::WaitFor([&] { return ShownReportWindow() != nullptr; }));
  TReportForm* form = ShownReportWindow();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Форма F1 — ООО «Альфа-Трейд»"));
  EXPECT_TRUE(form->Grid().HasData(false));
  const std::vector<TGridCell> cells = FreeValueCells(form->Grid(), 1);
  ASSERT_EQ(cells.size(), 1u);
  TypeInto(form->GridWidget(), cells[0], QStringLiteral("4321"));
  QTest::keyClick(&form->GridWidget(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(testing::WaitFor([&] { return log().contains(QStringLiteral("форма F1 сохранена")); }));
  EXPECT_NE(testing::ReadFileIfAny(out + "/alfa/F1.vrk").find(">4321<"), std::string::npos);

  // Opening it again brings the same window to the front.
  testing::PageResult again = testing::RunAsync(page, "await openForm('alfa', 'F1'); return true;");
  ASSERT_TRUE(again.ok) << again.error.toStdString();
  EXPECT_EQ(ShownReportWindows().size(), 1u);

  run("document.getElementById('check').click()");
  ASSERT_TRUE(testing::WaitFor([&] { return log().contains(QStringLiteral("соотношения проверены")); }, 60000));
  const QString errorForm =
      page->Browser()->RunScript("(() => { const r = [...document.getElementById('errors').tBodies[0].rows]"
                                   ".find(row => row.title.includes('форму F3'));"
                                   " if (!r) return ''; r.click(); return r.title; })()")
          .toString();
  ASSERT_FALSE(errorForm.isEmpty()) << "the check found no error of F3 to pick";
  // alfa's error 3.2: branch 103 (clone 3), line 1, column 2 of F3 (the
  // value typed into F1 above adds an error of F1's totals).
  EXPECT_EQ(errorForm, QStringLiteral("Открыть форму F3 (F3, фрагмент 3, стр. 1, гр. 2)"));
  TReportForm* f3 = nullptr;
  ASSERT_TRUE(testing::WaitFor([&] {
    f3 = ShownReportWindowTitled(QStringLiteral("Форма F3 — ООО «Альфа-Трейд»"));
    return f3 && f3->GridWidget().Flashing().row != 0;
  })) << errorForm.toStdString();
  // The cursor is on the error's cell, which is in sight and framed.
  TFastRepGrid& grid = f3->Grid();
  const TGridCell cur = grid.CurrentCell();
  const TFastRepRange* cell = RepRangeAt(grid, cur.col, cur.row);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(grid.RepRow(cur.row).clone_no, 3);
  EXPECT_EQ(grid.CellLine(*cell), 1);
  EXPECT_EQ(cell->col_id, 2);
  EXPECT_EQ(f3->GridWidget().Flashing(), cur);
  EXPECT_TRUE(f3->GridWidget().viewport()->rect().contains(f3->GridWidget().EditorRect(cur)));
  f3->grab().save(QString::fromStdString(Screenshot("report-window-error.png")));
  // The frame goes by itself.
  EXPECT_TRUE(testing::WaitFor([&] { return f3->GridWidget().Flashing().row == 0; }));
  // The error table has its column headings.
  EXPECT_EQ(page->Browser()->RunScript("[...document.querySelectorAll('#errors thead th')].map(h => h.textContent).join('|')")
                .toString(),
            QStringLiteral("№|Вид|Место|Ошибка"));
  page->grab().save(QString::fromStdString(Screenshot("start-page-errors.png")));
  for (TReportForm* f : ShownReportWindows()) f->CloseReport(true);
  delete page;
}

// The consolidated report is one of the reports the start page opens.
TEST(ReportFromPage, DemoStartPageOpensTheConsolidatedReport) {
  const std::string out = testing::FreshFolder("report_demo_svod");
  testing::WriteFile(out + "/svod/F2.vrk", testing::ReadFileIfAny(vexa::testing::ExamplesDir() + "/expected/svod/F2.vrk"));
  TVexaBrowserForm* page = testing::OpenPage(
      QUrl::fromLocalFile(QString::fromStdString(vexa::testing::ExamplesDir() + "/index.html")).toString() + "?out=" +
      QString::fromStdString(out));
  page->Browser()->RunScript(
      "document.getElementById('company').value = 'svod';"
      "document.getElementById('company').dispatchEvent(new Event('change'));"
      "document.querySelectorAll('#forms button')[1].click()",
      false);
  TReportForm* form = nullptr;
  ASSERT_TRUE(testing::WaitFor([&] { return (form = ShownReportWindowTitled(QStringLiteral("Форма F2 — Сводный отчет"))); }));
  EXPECT_EQ(form->Session().SaveTarget(), out + "/svod/F2.vrk");
  EXPECT_TRUE(form->Grid().HasData(false));
  form->CloseReport(true);
  delete page;
}

std::string TextAt(TFastRepGrid& grid, TGridCell cell) {
  const TFastRepRange* range = RepRangeAt(grid, cell.col, cell.row);
  return range ? range->text : "<none>";
}

TReportForm* ShownReportWindowTitled(const QString& title) {
  for (TReportForm* f : ShownReportWindows()) {
    if (f->windowTitle() == title) return f;
  }
  return nullptr;
}

// The start page rewrites a company's data files ("1. Подготовить данные...")
// while two of its forms are open (opened before the company's folder was
// even made): the untouched one reads the new data, the one with typed
// values asks before it would write over them.
TEST(ReportFromPage, FormsOpenWhileThePageRewritesTheirFiles) {
  HeadlessUiServices ui;
  SetUiServices(&ui);
  const std::string out = testing::FreshFolder("report_rewritten");
  TVexaBrowserForm* page = testing::OpenPage(
      QUrl::fromLocalFile(QString::fromStdString(vexa::testing::ExamplesDir() + "/index.html")).toString() + "?out=" +
      QString::fromStdString(out));
  auto log = [&] { return page->Browser()->RunScript("document.getElementById('log').textContent").toString(); };
  auto run = [&](const QString& script) { page->Browser()->RunScript(script, false); };
  run("document.querySelectorAll('#forms button')[0].click()");
  ASSERT_TRUE(testing::WaitFor([&] { return ShownReportWindowTitled("Форма F1 — ООО «Альфа-Трейд»") != nullptr; }));
  run("document.querySelectorAll('#forms button')[1].click()");
  ASSERT_TRUE(testing::WaitFor([&] { return ShownReportWindowTitled("Форма F2 — ООО «Альфа-Трейд»") != nullptr; }));
  TReportForm* f1 = ShownReportWindowTitled("Форма F1 — ООО «Альфа-Трейд»");
  TReportForm* f2 = ShownReportWindowTitled("Форма F2 — ООО «Альфа-Трейд»");
  EXPECT_FALSE(f1->Grid().HasData(false));
  const std::vector<TGridCell> f2Cells = FreeValueCells(f2->Grid(), 1);
  ASSERT_EQ(f2Cells.size(), 1u);
  TypeInto(f2->GridWidget(), f2Cells[0], QStringLiteral("9876"));

  run("document.getElementById('prepare').click()");
  ASSERT_TRUE(testing::WaitFor([&] { return log().contains(QStringLiteral("данные подготовлены")); }, 60000));
  const std::string preparedF1 = testing::ReadFileIfAny(out + "/alfa/F1.vrk");
  const std::string preparedF2 = testing::ReadFileIfAny(out + "/alfa/F2.vrk");
  ASSERT_FALSE(preparedF1.empty());
  // F1 had no changes: it shows the prepared data and says why. The step
  // writes each file twice (data, then carried-over values); the window may
  // have read the first before the second came, so it looks once more now
  // that the step is over, as it does when the user comes back to it.
  ASSERT_TRUE(testing::WaitFor([&] { return f1->Grid().HasData(false); })) << f1->StatusText();
  f1->CheckDataFilesOnDisk();
  EXPECT_TRUE(QString::fromStdString(f1->StatusText()).contains(QStringLiteral("данные загружены заново")));
  // Typed into and saved, F1's file keeps the prepared values beside the new one.
  const std::vector<TGridCell> f1Cells = FreeValueCells(f1->Grid(), 1);
  ASSERT_EQ(f1Cells.size(), 1u);
  TypeInto(f1->GridWidget(), f1Cells[0], QStringLiteral("4321"));
  // (The menu's command: a shortcut would go to the window that is active,
  // and offscreen that is the one opened last.)
  f1->Action("Сохранить")->trigger();
  ASSERT_TRUE(testing::WaitFor([&] { return log().contains(QStringLiteral("форма F1 сохранена")); }))
      << f1->StatusText();
  const std::string savedF1 = testing::ReadFileIfAny(out + "/alfa/F1.vrk");
  EXPECT_NE(savedF1.find(">4321<"), std::string::npos);
  EXPECT_GT(savedF1.size(), preparedF1.size());

  // F2 keeps the typed value; saving asks, and the default answer (cancel)
  // leaves the prepared file as it is.
  EXPECT_EQ(TextAt(f2->Grid(), f2Cells[0]), "9876");
  f2->Action("Сохранить")->trigger();
  ASSERT_FALSE(ui.Log().empty());
  EXPECT_EQ(ui.Log().back().text.rfind("Файл изменен другой программой", 0), 0u) << ui.Log().back().text;
  EXPECT_EQ(testing::ReadFileIfAny(out + "/alfa/F2.vrk"), preparedF2);
  EXPECT_FALSE(f2->IsSaved());
  for (TReportForm* f : ShownReportWindows()) f->CloseReport(true);
  delete page;
  SetUiServices(nullptr);
}

// Closing the program with a report whose save fails: the program stays,
// the window keeps its changes, and the user is told.
TEST(ReportFromPage, ProgramStaysOpenWhenAReportCannotBeSaved) {
  HeadlessUiServices ui;
  SetUiServices(&ui);
  const std::string folder = testing::FreshFolder("report_unsaved");
  testing::WriteFile(folder + "/blocked", "a file where the data folder should be");
  TReportForm form;
  form.Session().TemplatePlace = vexa::testing::ExamplesDir() + "/forms";
  form.Session().TemplateName = "F1.vrk";
  form.Session().DataPlace = folder + "/blocked/alfa";
  form.setWindowTitle(QStringLiteral("Форма F1 — ООО «Альфа-Трейд»"));
  form.EditReport("F1", "");
  const std::vector<TGridCell> cells = FreeValueCells(form.Grid(), 1);
  ASSERT_EQ(cells.size(), 1u);
  TypeInto(form.GridWidget(), cells[0], QStringLiteral("555"));
  TMainVexaBrowserForm main(QStringLiteral("about:blank"), true);
  ui.QueueMessageAnswer(MsgResult::Yes);
  EXPECT_FALSE(main.MainCloseCheck());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.IsSaved());
  EXPECT_EQ(TextAt(form.Grid(), cells[0]), "555");
  ASSERT_EQ(ui.Log().size(), 2u);
  EXPECT_EQ(ui.Log()[0].text.rfind("Сохранить изменения?", 0), 0u);
  EXPECT_NE(ui.Log()[0].text.find("Форма F1 — ООО «Альфа-Трейд»"), std::string::npos) << ui.Log()[0].text;
  EXPECT_EQ(ui.Log()[1].icon, MsgIcon::Error);
  form.CloseReport(true);
  SetUiServices(nullptr);
}

}  // namespace
}  // namespace vexa
