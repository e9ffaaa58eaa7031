// The demo's templates in the report grid: the hand-checked results load into
// the forms a user opens and show as worked out from the display rules
// (lists grow by their lines, clone sets by their branches, numbers take the
// pictures of their cell types).

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/reportgrid/fastrepgrids.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = vexa::testing::ExamplesDir();

struct TShown {
  int clone;          // clone number (1 outside clone sets)
  int line;           // data line
  int col;            // data column; 0 with `param`
  const char* param;  // clone parameter, or ""
  const char* text;   // what the cell shows in work mode
};

struct TFormCase {
  const char* form;
  const char* data;  // under examples/expected
  int clones;        // parameter rows of "kod" (clone sets only)
  int listLines;     // list lines (lists only)
  std::vector<TShown> cells;
};

// The text of the first bound cell at the coordinate; "<none>" when absent.
std::string Shown(const TFastRepGrid& grid, const TShown& want) {
  for (int row = 1; row <= grid.MaxRow(); ++row) {
    const TFastRepRow& r = grid.RepRow(row);
    if (!r.cloneset.empty() && r.clone_no != want.clone) continue;
    for (int col = 1; col <= grid.MaxCol(); ++col) {
      auto* cell = dynamic_cast<TFastRepRange*>(grid.RangeAt(col, row, true));
      if (!cell) continue;
      bool match = *want.param ? cell->param == want.param
                               : cell->param.empty() && cell->col_id == want.col && grid.CellLine(*cell) == want.line;
      if (match && cell->CellType() != 0) return grid.DisplayText(*cell);
    }
  }
  return "<none>";
}

int CountRows(const TFastRepGrid& grid, int type) {
  int n = 0;
  for (int row = 1; row <= grid.MaxRow(); ++row) n += grid.RepRow(row).type == type;
  return n;
}

TEST(DemoGrid, ExpectedResultsShowInTheForms) {
  const TFormCase cases[] = {
      {"F1", "beta/F1.vrk", 0, 0,
       {{1, 10, 2, "", "(3)"}, {1, 40, 1, "", "155"}, {1, 40, 2, "", "52"}, {1, 80, 2, "", "58"}}},
      {"F2", "alfa/F2.vrk", 0, 3,
       {{1, 3, 1, "", "7802000022"}, {1, 3, 2, "", "АО «Вектор»"}, {1, 3, 3, "", "80"}, {1, 0, 3, "", "200"}}},
      {"F3", "alfa/F3.vrk", 3, 0,
       {{1, 3, 1, "", "200.00"}, {2, 3, 2, "", "145.00"}, {3, 0, 0, "kod", "103"}, {3, 0, 0, "name", "Южный филиал"}}},
  };
  for (const TFormCase& c : cases) {
    SCOPED_TRACE(c.form);
    TFastRepGrid grid;
    grid.LoadWholeTemplateFile((kExamples / "forms" / (std::string(c.form) + ".vrk")).string());
    EXPECT_EQ(grid.DefaultForm(), c.form);
    grid.SetWorkMode(wmWork);
    grid.LoadDataFile((kExamples / "expected" / c.data).string(), false);
    if (c.clones) {
      EXPECT_EQ(CountRows(grid, rtCloneParams), 2 * c.clones);
    }
    if (c.listLines) {
      EXPECT_EQ(CountRows(grid, rtListLine), c.listLines);
    }
    for (const TShown& s : c.cells) {
      SCOPED_TRACE(std::to_string(s.clone) + ":" + std::to_string(s.line) + ":" + std::to_string(s.col) + s.param);
      EXPECT_EQ(Shown(grid, s), s.text);
    }
  }
}

}  // namespace
}  // namespace vexa
