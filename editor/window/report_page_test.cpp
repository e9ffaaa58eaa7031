// From a real page in a real browser window: the page creates vexaReport,
// opens a demo form, the user types into the grid, the page saves; the data
// file holds exactly the typed values and onAfterSave reached the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QTest>
#include <QUrl>
#include <regex>

#include "base/testing/test_files.h"
#include "editor/ui/grid_widget.h"
#include "editor/ui/inplace_editors.h"
#include "editor/window/report_form.h"
#include "shell/BrowUnit.h"
#include "shell/shell_test_support.h"

namespace vexa {
namespace {

// Returns the first visible top-level TReportForm, or nullptr when none is shown, so the test
// asserts on it rather than assuming the page's edit call opened a window.
TReportForm* ShownReportWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<TReportForm*>(w); form && form->isVisible()) return form;
  }
  return nullptr;
}

// The first editable value cells without a formula, in reading order.
std::vector<TGridCell> FreeValueCells(TFastRepGrid& grid, size_t count) {
  std::vector<TGridCell> cells;
  // Rows, then columns, are scanned from 1, and both loops stop once `count` cells are gathered,
  // so the result holds at most `count` cells in reading order.
  for (int row = 1; row <= grid.MaxRow() && cells.size() < count; ++row) {
    for (int col = 1; col <= grid.MaxCol() && cells.size() < count; ++col) {
      const TFastRepRange* cell = RepRangeAt(grid, col, row);
      // A cell qualifies only when it is a value cell the grid lets the user edit and has no
      // formula; skipping formula cells keeps the typed values the only ones the file is expected
      // to hold.
      if (cell && cell->IsValueCell() && grid.CanEditCell(*cell) && cell->formula.empty()) cells.push_back({col, row});
    }
  }
  return cells;
}

TEST(ReportFromPage, TypedValuesAreSavedAndThePageHearsOfIt) {
  const std::string folder = testing::FreshFolder("report_page");
  TVexaBrowserForm* page =
      testing::OpenPage(QUrl::fromLocalFile(QStringLiteral(VEXA_TESTDATA_DIR "/window/report_page.html")).toString());
  ASSERT_NE(page, nullptr);
  // %1 and %2 are filled with the forms folder and the fresh data folder; onAfterSave pushes the
  // save's data into window.saves, which must already exist on the page for the push to work.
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
                           .arg(QStringLiteral(VEXA_EXAMPLES_DIR "/forms"), QString::fromStdString(folder));
  testing::PageResult opened = testing::RunAsync(page, open);
  ASSERT_TRUE(opened.settled);
  ASSERT_TRUE(opened.ok) << opened.error.toStdString();
  EXPECT_EQ(opened.value.toString(), QStringLiteral("Форма F1"));

  TReportForm* form = ShownReportWindow();
  ASSERT_NE(form, nullptr);
  const std::vector<TGridCell> cells = FreeValueCells(form->Grid(), 2);
  ASSERT_EQ(cells.size(), 2u);
  const char* values[] = {"1234", "567"};
  for (size_t i = 0; i < cells.size(); ++i) {
    TFastGridWidget& w = form->GridWidget();
    w.MoveTo(cells[i].col, cells[i].row);
    const QString text = QString::fromLatin1(values[i]);
    // The first character goes to the grid widget itself, which must open the in-place editor; the
    // rest is typed into that editor's widget, and Return commits the value.
    QTest::keyClicks(&w, text.left(1));
    ASSERT_NE(w.Editor(), nullptr);
    QTest::keyClicks(w.Editor()->Widget(), text.mid(1));
    QTest::keyClick(w.Editor()->Widget(), Qt::Key_Return);
  }
  // Typed values leave the form unsaved until the page calls save.
  EXPECT_FALSE(form->IsSaved());

  testing::PageResult saved = testing::RunAsync(page, QStringLiteral(R"(
    await window.report.save(5);
    return window.saves;)"));
  ASSERT_TRUE(saved.ok) << saved.error.toStdString();
  // The array [5] shows that onAfterSave ran exactly once and received the argument 5 given to
  // save.
  EXPECT_EQ(saved.value.toArray(), QJsonArray({5}));
  EXPECT_TRUE(form->IsSaved());

  // The file holds the two typed values and nothing else.
  const std::string text = testing::ReadFileIfAny(folder + "/F1.vrk");
  std::vector<std::string> written;
  // Captures the text of each <col id="N"> element, so any extra value in the file shows up as an
  // extra entry and fails the comparison.
  const std::regex col("<col id=\"\\d+\">([^<]*)</col>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), col); it != std::sregex_iterator(); ++it) {
    written.push_back((*it)[1]);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"1234", "567"})) << text;

  // With nothing left unsaved, close is expected to resolve true without asking and to hide the
  // window.
  testing::PageResult closed = testing::RunAsync(page, QStringLiteral("return await window.report.close();"));
  ASSERT_TRUE(closed.ok) << closed.error.toStdString();
  EXPECT_TRUE(closed.value.toBool());
  EXPECT_FALSE(form->isVisible());
  delete page;
}

}  // namespace
}  // namespace vexa
