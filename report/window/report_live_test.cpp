// Live totals in a real report window: values typed with the keyboard are
// computed into the form's totals at once, the saved file holds what
// `vexa calc` writes for the same typed values, the "Вид" menu turns it off
// and keeps the choice, and a formula cell says why it takes no keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <filesystem>

#include "base/testing/test_locations.h"
#include "data/RepDatas_classic.h"
#include "editor/ui/grid_widget.h"
#include "report/window/report_form.h"
#include "report/window/window_test_support.h"

namespace vexa {
namespace {

using testing::ReadFileIfAny;

const char* const kLive = "Пересчитывать формулы при вводе";

// The demo company alfa after its calculation, in a fresh folder.
std::string CompanyCopy(const std::string& name) {
  const std::string folder = testing::TestFolder(name);
  for (const char* form : {"F1", "F2", "F3"}) {
    std::filesystem::copy_file(testing::ExamplesDir() + "/expected/alfa/" + form + ".vrk",
                               folder + "/" + form + ".vrk");
  }
  return folder;
}

// The grid position of a value cell by its data line and column.
TGridCell Position(TFastRepGrid& grid, int line, int col) {
  TGridCell at{0, 0};
  grid.ForEachRange([&](TFastRange& r) {
    auto* c = dynamic_cast<TFastRepRange*>(&r);
    if (c && c->IsValueCell() && c->col_id == col && grid.CellLine(*c) == line) at = {c->rect.left, c->rect.top};
  });
  return at;
}

std::unique_ptr<TReportForm> OpenF1(const std::string& folder) {
  auto form = std::make_unique<TReportForm>();
  form->Session().TemplatePlace = testing::ExamplesDir() + "/forms";
  form->Session().TemplateName = "F1.vrk";
  form->Session().DataPlace = folder;
  form->Session().DataFiles = {"F1.vrk"};
  form->EditReport("F1", "");
  return form;
}

// The file as the data store writes it, values untouched: the window keeps
// the line breaks of its own writer ("\n\r"), `vexa calc` those of the
// store, so both are compared in the store's form.
std::string AsStoreWritesIt(const std::string& path) {
  TDataStorage store;
  store.LoadForm("F1", path, 0, false);
  store.SaveForm(path + ".store", "F1", "", "", false);
  return ReadFileIfAny(path + ".store");
}

TEST(ReportWindowLive, TypedValuesSaveWhatVexaCalcGivesForThem) {
  testing::TScopedHeadlessUi ui;
  const std::string live = CompanyCopy("live"), typed = CompanyCopy("typed");
  const struct {
    int line, col;
    QString keys;
  } edits[] = {{10, 2, "500"}, {60, 1, "-20"}, {30, 2, "0"}};

  std::unique_ptr<TReportForm> form = OpenF1(live);
  ASSERT_TRUE(form->Command(TReportForm::TCommand::LiveFormulas)->isChecked()) << "on by default";
  for (const auto& e : edits) {
    const TGridCell at = Position(form->Grid(), e.line, e.col);
    testing::TypeInto(form->GridWidget(), at.col, at.row, e.keys);
  }
  // At once, before any save: line 40 = 500 + 190 + 0, line 80 = 100 - 20 + 580.
  const TGridCell total = Position(form->Grid(), 40, 2);
  const TFastRepRange* totalCell = RepRangeAt(form->Grid(), total.col, total.row);
  EXPECT_EQ(totalCell->Stored(), "690");
  EXPECT_TRUE(totalCell->computed);
  const TGridCell other = Position(form->Grid(), 80, 1);
  EXPECT_EQ(RepRangeAt(form->Grid(), other.col, other.row)->Stored(), "660");
  form->grab().save(QString::fromStdString(testing::Screenshot("report-window-live.png")));
  ASSERT_TRUE(form->SaveCommand());
  EXPECT_FALSE(totalCell->computed) << "saved values carry no mark";
  form->CloseReport(true);

  // The same keys with live totals off: the totals stay as they were.
  std::unique_ptr<TReportForm> off = OpenF1(typed);
  off->Action(kLive)->trigger();
  for (const auto& e : edits) {
    const TGridCell at = Position(off->Grid(), e.line, e.col);
    testing::TypeInto(off->GridWidget(), at.col, at.row, e.keys);
  }
  EXPECT_EQ(RepRangeAt(off->Grid(), total.col, total.row)->Stored(), "1180");
  ASSERT_TRUE(off->SaveCommand());
  off->CloseReport(true);

  QProcess calc;
  calc.start(QString::fromStdString(testing::Location("VEXA_CLI")),
             {QStringLiteral("calc"), QStringLiteral("-T"), QString::fromStdString(testing::ExamplesDir() + "/forms"),
              QString::fromStdString(typed)});
  ASSERT_TRUE(calc.waitForFinished(60000));
  ASSERT_EQ(calc.exitCode(), 0) << calc.readAllStandardError().toStdString();
  const std::string batch = ReadFileIfAny(typed + "/F1.vrk");
  EXPECT_NE(batch.find("<col id=\"2\">690</col>"), std::string::npos) << batch;
  EXPECT_EQ(AsStoreWritesIt(live + "/F1.vrk"), batch);
}

TEST(ReportWindowLive, FormulaCellsSayWhyAndTheChoiceIsKept) {
  testing::TScopedHeadlessUi ui;
  const std::string folder = CompanyCopy("refusal");
  std::unique_ptr<TReportForm> form = OpenF1(folder);
  int beeps = 0;
  QObject::connect(&form->GridWidget(), &TFastGridWidget::Refused, [&beeps] { ++beeps; });
  const TGridCell total = Position(form->Grid(), 40, 2);
  form->GridWidget().MoveTo(total.col, total.row);
  QTest::keyClicks(&form->GridWidget(), QStringLiteral("5"));
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(form->StatusText(), "Графа вычисляется по формуле");
  EXPECT_EQ(form->GridWidget().Editor(), nullptr);
  form->grab().save(QString::fromStdString(testing::Screenshot("report-window-refused.png")));
  QMenu* view = form->MainMenu("Вид");
  view->popup(form->mapToGlobal(QPoint(200, 20)));
  ASSERT_TRUE(testing::WaitUntil([&] { return view->isVisible(); }));
  view->grab().save(QString::fromStdString(testing::Screenshot("report-window-view-menu.png")));
  view->hide();
  EXPECT_EQ(RepRangeAt(form->Grid(), total.col, total.row)->Stored(), "1180");

  // Off: the total takes keys, and the choice outlives the window.
  form->Action(kLive)->trigger();
  testing::TypeInto(form->GridWidget(), total.col, total.row, QStringLiteral("5"));
  EXPECT_EQ(RepRangeAt(form->Grid(), total.col, total.row)->Stored(), "5");
  form->CloseReport(true);
  form.reset();
  std::unique_ptr<TReportForm> again = OpenF1(folder);
  EXPECT_FALSE(again->Command(TReportForm::TCommand::LiveFormulas)->isChecked());
  EXPECT_FALSE(again->Session().Live().Running());
  again->CloseReport(true);
}

}  // namespace
}  // namespace vexa
