// A data file read into the report grid, edited through values and
// commands, saved, and read back by the data store value by value. Undo
// after each command gives back the previous data exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

#include "base/fs_util.h"
#include "data/RepDatas_classic.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_test_support.h"
#include "services/locked_file_stream.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

const std::string kDir = vexa::testing::TestDataDir() + "/reportgrid/";

using Coord = std::tuple<std::string, int, std::string, int, int>;  // clone set, clone, table, line, col

// What the grid would save: every bound value, and the clone parameters.
std::map<Coord, std::string> GridValues(TFastRepGrid& g, std::map<std::pair<int, std::string>, std::string>& params) {
  std::map<Coord, std::string> values;
  params.clear();
  for (int r = 1; r <= g.MaxRow(); ++r) {
    const TFastRepRow& row = g.RepRow(r);
    for (TFastRange* range : g.RangesAnchoredIn(r, r)) {
      auto* c = dynamic_cast<TFastRepRange*>(range);
      // Line number cells, unbound cells and donotsave cells never reach the file, so they are not
      // compared.
      if (!c || !c->IsBound() || c->donotsave || c->CellType() == ctLineNo) continue;
      std::string v = g.StoredValue(*c);
      if (v.empty()) continue;
      // Clone parameter rows are keyed by clone number and parameter name; the test reads them
      // back under clone set BR.
      if (row.type == rtCloneParams)
        params[{row.clone_no, c->param}] = v;
      else
        values[{row.cloneset, row.cloneset.empty() ? 0 : row.clone_no, row.table, g.CellLine(*c), c->col_id}] = v;
    }
  }
  return values;
}

std::string Dump(TFastRepGrid& g) { return testing::DumpRepGrid(g); }

int FindRow(TFastRepGrid& g, const std::string& table, int clone, int line) {
  for (int r = 1; r <= g.MaxRow(); ++r) {
    const TFastRepRow& row = g.RepRow(r);
    if (row.table == table && row.clone_no == clone && row.line_no == line) return r;
  }
  // Throwing makes a step fail at once instead of acting on row 0.
  throw std::runtime_error("no row " + table);
}

TEST(RepEndToEnd, EditSaveAndReadBackWithTheDataStore) {
  TFastRepGrid g;
  {
    TFileStream in(kDir + "form.vrk", FileMode::Read);
    g.LoadWholeTemplate(in);
  }
  g.SetWorkMode(wmWork);
  g.LoadDataFile(kDir + "data.xml", false);
  // Loading runs with undo recording suspended, so the freshly loaded grid has nothing to undo.
  ASSERT_FALSE(g.CanUndo());

  // Each step: run it, check undo gives the previous state back exactly,
  // then run it again.
  auto step = [&](const std::function<void()>& run) {
    std::string before = Dump(g);
    run();
    std::string after = Dump(g);
    // A step that changes nothing would make the undo check meaningless, so the dump must differ.
    ASSERT_NE(after, before);
    g.Undo();
    ASSERT_EQ(Dump(g), before);
    run();
    ASSERT_EQ(Dump(g), after);
  };
  // Typed as "(77)" and stored as -77, as checked after reading back.
  step([&] { g.SetValue(*RepRangeAt(g, 2, FindRow(g, "T1", 1, 1)), "(77)"); });
  step([&] { g.ExecuteCommand("ins_line_after", *RepRangeAt(g, 2, FindRow(g, "L", 1, 4))); });
  step([&] { g.SetValue(*RepRangeAt(g, 3, FindRow(g, "L", 1, 5)), "500"); });
  step([&] { g.ExecuteCommand("del_line", *RepRangeAt(g, 2, FindRow(g, "L", 1, 2))); });
  // Inserting after clone 3 makes clone 4, so the clone set ends with 4 clones.
  step([&] { g.ExecuteCommand("ins_clone_after", *RepRangeAt(g, 2, FindRow(g, "P", 3, 1))); });
  step([&] { g.SetValue(*RepRangeAt(g, 2, FindRow(g, "P", 4, 1)), "999"); });
  step([&] { g.SetValue(*RepRangeAt(g, 2, FindRow(g, "C", 4, 1)), "Филиал 4"); });
  step([&] { g.SetValue(*RepRangeAt(g, 3, FindRow(g, "C", 4, 1)), "796"); });
  step([&] { g.ExecuteCommand("ins_line_before", *RepRangeAt(g, 2, FindRow(g, "CL", 1, 1))); });
  step([&] { g.SetValue(*RepRangeAt(g, 2, FindRow(g, "CL", 1, 1)), "1 000"); });

  const char* tmp = std::getenv("TMPDIR");
  std::string path = IncludeTrailingSlash(tmp ? tmp : "/tmp") + "end_to_end.xml";
  // Saving over a copy of the original file lets the writer keep tables the template does not
  // show, such as Hidden.
  ASSERT_TRUE(WriteFileSafely(path, [] {
    std::string content;
    ReadWholeFile(kDir + "data.xml", content);
    return content;
  }()));
  g.SaveDataFile(path, false, "");
  WaitForPendingMoves();

  TDataStorage store;
  store.LoadForm("F1", path, 0, false);
  std::map<std::pair<int, std::string>, std::string> params;
  std::map<Coord, std::string> values = GridValues(g, params);
  // Guards against passing with almost nothing compared.
  ASSERT_GT(values.size(), 15u);
  for (const auto& [at, v] : values) {
    const auto& [cs, clone, table, line, col] = at;
    EXPECT_EQ(store.GetValue("F1", cs, clone, table, line, col), v)
        << cs << "/" << clone << "/" << table << "/" << line << ":" << col;
  }
  for (const auto& [at, v] : params) EXPECT_EQ(store.GetCloneParam("F1", "BR", at.first, at.second), v);
  EXPECT_EQ(store.CloneCount("F1", "BR"), 4);
  EXPECT_EQ(store.GetValue("F1", "", 0, "T1", 1, 2), "-77");
  EXPECT_EQ(store.GetValue("F1", "", 0, "L", 4, 3), "500");
  EXPECT_EQ(store.GetValue("F1", "BR", 4, "C", 1, 2), "796");
  EXPECT_EQ(store.GetValue("F1", "BR", 1, "CL", 2, 1), "11");
  EXPECT_EQ(store.GetValue("F1", "BR", 1, "CL", 1, 1), "1000");
  // What the template does not show stays in the file; donotsave never reaches it.
  EXPECT_EQ(store.GetValue("F1", "", 0, "Hidden", 1, 1), "не показана");
  EXPECT_EQ(store.GetValue("F1", "", 0, "L", 1, 4), "");
  // Lists hold exactly the grid's lines.
  EXPECT_EQ(store.LineCount("F1", "", 0, "L"), 4);
  // CL has three lines after the one inserted before its first.
  EXPECT_EQ(store.LineCount("F1", "BR", 1, "CL"), 3);
  EXPECT_EQ(store.GetValue("F1", "BR", 1, "CL", 3, 1), "12");
}

}  // namespace
}  // namespace vexa
