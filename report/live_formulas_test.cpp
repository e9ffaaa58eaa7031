// Live formulas of a report session on the demo's forms: values set in the
// grid give the file the batch calculation gives for the same data, only
// the dependants of a set cell are computed, other changes compute the form
// again, and formula cells belong to their formulas while it runs.
#include "report/live_formulas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/testing/test_files.h"
#include "base/testing/test_locations.h"
#include "base/ui_services.h"
#include "formulas/RepGridFormulas.h"
#include "report/report_session.h"

namespace vexa {
namespace {

using testing::FreshFolder;
using testing::ReadFileIfAny;
using testing::WriteFile;

const std::string kExamples = testing::ExamplesDir();

// A value cell of the grid by its data coordinates.
TFastRepRange* Cell(TFastRepGrid& grid, int line, int col, int clone = 1) {
  TFastRepRange* found = nullptr;
  grid.ForEachRange([&](TFastRange& r) {
    auto* c = dynamic_cast<TFastRepRange*>(&r);
    if (!c || !c->IsValueCell() || c->col_id != col) return;
    const TFastRepRow& row = grid.RepRow(c->rect.top);
    if (row.type != rtCloneParams && row.clone_no == clone && grid.CellLine(*c) == line) found = c;
  });
  return found;
}

struct TEdit {
  int line, col, clone;
  std::string value;
};

// The demo company alfa after its calculation, copied into a fresh folder.
std::string CompanyCopy(const std::string& name) {
  const std::string folder = FreshFolder("live_formulas/" + name);
  for (const char* form : {"F1", "F2", "F3"}) {
    std::filesystem::copy_file(kExamples + "/expected/alfa/" + form + ".vrk", folder + "/" + form + ".vrk");
  }
  return folder;
}

class LiveFormulasTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUiServices(&ui); }
  void TearDown() override { SetUiServices(nullptr); }

  // Opens FORM of `folder` as the report window does (for editing unless
  // `edit` is false).
  void Open(TReportSession& session, const std::string& folder, const std::string& form, bool live = true,
            const std::string& cloneFilter = "", bool edit = true) {
    session.TemplatePlace = kExamples + "/forms";
    session.TemplateName = form + ".vrk";
    session.DataPlace = folder;
    session.DataFiles = {form + ".vrk"};
    session.SetLiveFormulas(live);
    TStringStream text(session.ReadTemplate());
    session.BeginOpen(edit, cloneFilter);
    session.LoadTemplate(text);
    session.LoadData();
    session.EndOpen("");
  }
  void Set(TReportSession& session, const TEdit& e) {
    TFastRepRange* cell = Cell(session.Grid(), e.line, e.col, e.clone);
    ASSERT_NE(cell, nullptr) << e.line << ":" << e.col;
    ASSERT_TRUE(session.Grid().CanEditCell(*cell));
    session.Grid().SetValue(*cell, e.value);
  }
  std::string Stored(TReportSession& session, int line, int col, int clone = 1) {
    TFastRepRange* cell = Cell(session.Grid(), line, col, clone);
    return cell ? cell->Stored() : "<none>";
  }
  void Save(TReportSession& session) {
    ASSERT_EQ(session.Save({}), TReportSession::TSaveResult::Written);
  }

  HeadlessUiServices ui;
};

// The data file at `path` as the data store writes it (the batch
// calculation's writer), values untouched: the window writes its own line
// breaks ("\n\r"), so files of the two writers are compared in one form.
std::string AsStoreWritesIt(const std::string& path, const std::string& form) {
  const std::string out = path + ".store";
  TDataStorage store;
  store.LoadForm(form, path, 0, false);
  store.SaveForm(out, form, "", "", false);
  return ReadFileIfAny(out);
}

// The batch calculation of a company folder (`vexa calc`'s steps).
void CalculateFolder(const std::string& folder) {
  TRepGridFormulas formulas;
  formulas.FormulaFilePlace = kExamples + "/forms";
  formulas.FormulaFileNames = {"F1.vrk", "F2.vrk", "F3.vrk"};
  formulas.SetDataFilePlace(folder + "/");
  for (const char* form : {"F1", "F2", "F3"}) formulas.Calculate(form, "*");
  for (const char* form : {"F1", "F2", "F3"}) formulas.SaveData(form, folder + "/", "", "", false);
}

TEST_F(LiveFormulasTest, TypedValuesGiveTheFileTheBatchCalculationGives) {
  const struct {
    const char* form;
    std::vector<TEdit> edits;
    TEdit computed;  // a cell the edits change, with its new value
  } cases[] = {
      // Totals of a balance; a negative value.
      {"F1", {{10, 2, 1, "500"}, {60, 1, 1, "-20"}}, {40, 2, 1, "1300"}},
      // The summary line of a list; an empty cell of a line filled.
      {"F2", {{2, 3, 1, "15"}, {1, 4, 1, "100"}}, {0, 4, 1, "140"}},
      // A ratio per clone with two decimals; a line the clone did not have.
      {"F3", {{1, 2, 2, "30"}, {1, 2, 3, "5"}}, {3, 2, 2, "116.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string live = CompanyCopy(std::string(c.form) + "_live");
    const std::string batch = CompanyCopy(std::string(c.form) + "_batch");
    {
      TReportSession session;
      Open(session, live, c.form);
      ASSERT_TRUE(session.Live().Running());
      for (const TEdit& e : c.edits) Set(session, e);
      EXPECT_EQ(Stored(session, c.computed.line, c.computed.col, c.computed.clone), c.computed.value);
      EXPECT_TRUE(Cell(session.Grid(), c.computed.line, c.computed.col, c.computed.clone)->computed);
      Save(session);
      EXPECT_FALSE(Cell(session.Grid(), c.computed.line, c.computed.col, c.computed.clone)->computed)
          << "the mark goes with the save";
    }
    {
      TReportSession session;
      Open(session, batch, c.form, false);
      EXPECT_FALSE(session.Live().Running());
      for (const TEdit& e : c.edits) Set(session, e);
      EXPECT_NE(Stored(session, c.computed.line, c.computed.col, c.computed.clone), c.computed.value);
      Save(session);
    }
    CalculateFolder(batch);
    const std::string file = std::string("/") + c.form + ".vrk";
    EXPECT_EQ(AsStoreWritesIt(live + file, c.form), ReadFileIfAny(batch + file));
  }
}

TEST_F(LiveFormulasTest, ASetValueComputesOnlyItsDependants) {
  const std::string folder = CompanyCopy("dependants");
  // A stale total the edit does not reach, and one it reaches.
  std::string f1 = ReadFileIfAny(folder + "/F1.vrk");
  f1.replace(f1.find(">1200<"), 6, ">9999<");  // line 40, column 1
  f1.replace(f1.rfind(">1180<"), 6, ">7777<");  // line 80, column 2
  WriteFile(folder + "/F1.vrk", f1);
  TReportSession session;
  Open(session, folder, "F1");
  EXPECT_EQ(Stored(session, 40, 1), "9999") << "opening computes nothing";
  Set(session, {50, 2, 1, "110"});
  EXPECT_EQ(Stored(session, 80, 2), "1190");
  EXPECT_EQ(Stored(session, 40, 1), "9999");
  EXPECT_EQ(session.Live().LastChanged(), 1u);
  EXPECT_TRUE(session.Modified());
}

TEST_F(LiveFormulasTest, RowOperationsAndUndoComputeTheFormAgain) {
  const std::string folder = CompanyCopy("rows");
  TReportSession session;
  Open(session, folder, "F2");
  TFastRepGrid& grid = session.Grid();
  ASSERT_EQ(Stored(session, 0, 3), "200");
  // Deleting line 3 (АО «Вектор», 80) takes it out of the summary.
  const int row = Cell(grid, 3, 3)->rect.top;
  ASSERT_TRUE(grid.RowOperation(roDeleteLine, row));
  EXPECT_EQ(Stored(session, 0, 3), "120");
  // Undo puts it back, and its share of the total.
  grid.Undo();
  session.DataChanged();
  EXPECT_EQ(Stored(session, 0, 3), "200");
  // A new line takes part once a value is typed into it.
  ASSERT_TRUE(grid.RowOperation(roInsertLineAfter, Cell(grid, 3, 3)->rect.top));
  Set(session, {4, 3, 1, "5"});
  EXPECT_EQ(Stored(session, 0, 3), "205");
  Set(session, {4, 3, 1, "7"});
  EXPECT_EQ(Stored(session, 0, 3), "207");
  // Clearing cells (Delete) is followed too.
  grid.ClearContent(Cell(grid, 1, 3)->rect);
  EXPECT_EQ(Stored(session, 0, 3), "87");
}

TEST_F(LiveFormulasTest, FormulaCellsBelongToTheirFormulasWhileLive) {
  const std::string folder = CompanyCopy("formula_cells");
  TReportSession session;
  Open(session, folder, "F1");
  TFastRepRange* total = Cell(session.Grid(), 40, 2);
  EXPECT_FALSE(session.Grid().CanEditCell(*total));
  EXPECT_EQ(session.Grid().EditRefusal(*total), "Графа вычисляется по формуле");
  EXPECT_EQ(session.Grid().EditRefusal(*Cell(session.Grid(), 10, 2)), "");

  // Off: totals stay as they are and formula cells take values.
  session.SetLiveFormulas(false);
  EXPECT_FALSE(session.Live().Running());
  EXPECT_TRUE(session.Grid().CanEditCell(*total));
  Set(session, {10, 2, 1, "1000"});
  EXPECT_EQ(Stored(session, 40, 2), "1180");
  // On again: the form is computed at once.
  session.SetLiveFormulas(true);
  EXPECT_EQ(Stored(session, 40, 2), "1800");
}

TEST_F(LiveFormulasTest, OtherFormsAreReadFromTheDataPlace) {
  const std::string folder = CompanyCopy("other_forms");
  // F1's line 20 sums F2's list; F2 on disk says otherwise now.
  std::string f2 = ReadFileIfAny(folder + "/F2.vrk");
  f2.replace(f2.find("<col id=\"3\">120</col>"), 21, "<col id=\"3\">20</col>");
  WriteFile(folder + "/F2.vrk", f2);
  TReportSession session;
  Open(session, folder, "F1");
  EXPECT_EQ(Stored(session, 20, 1), "200");
  session.SetLiveFormulas(false);
  session.SetLiveFormulas(true);
  EXPECT_EQ(Stored(session, 20, 1), "100");
  EXPECT_EQ(Stored(session, 40, 1), "1100");
}

TEST_F(LiveFormulasTest, AFormulaErrorIsToldOncePerTemplateRead) {
  const std::string folder = CompanyCopy("formula_error");
  std::string text = ReadFileIfAny(kExamples + "/forms/F1.vrk");
  const std::string good = "formula=\"=50,60,70:@\"";
  text.replace(text.find(good), good.size(), "formula=\"=50,60,+)\"");
  WriteFile(folder + "/F1.vrk.template", text);
  TReportSession session;
  session.TemplateName = folder + "/F1.vrk.template";
  session.DataPlace = folder;
  session.DataFiles = {"F1.vrk"};
  TStringStream read(session.ReadTemplate());
  session.BeginOpen(true, "");
  session.LoadTemplate(read);
  session.LoadData();
  session.EndOpen("");
  const auto told = [this] {
    return std::count_if(ui.Log().begin(), ui.Log().end(),
                         [](const HeadlessUiServices::Record& r) { return r.caption == "Ошибка в формуле"; });
  };
  EXPECT_EQ(told(), 1);
  // The other formulas still compute; the engine set up again keeps quiet.
  Set(session, {10, 2, 1, "500"});
  EXPECT_EQ(Stored(session, 40, 2), "1300");
  session.SetLiveFormulas(false);
  session.SetLiveFormulas(true);
  EXPECT_EQ(told(), 1);
}

TEST_F(LiveFormulasTest, NotRunWhereTheyDoNotApply) {
  const std::string folder = CompanyCopy("not_run");
  {
    // One fragment of F3: the other clones are not in the window.
    TReportSession session;
    Open(session, folder, "F3", true, "kod=102");
    EXPECT_FALSE(session.Live().Running());
  }
  {
    // Viewing.
    TReportSession session;
    Open(session, folder, "F1", true, "", false);
    EXPECT_FALSE(session.Live().Running());
  }
}

}  // namespace
}  // namespace vexa
