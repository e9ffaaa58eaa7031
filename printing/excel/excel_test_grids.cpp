/*
 * Builds small grids for the Excel export tests. One is the walk fixture template in work mode
 * with values typed into cells. The others are a single row of text cells and a grid with one
 * two-cell merged block per row.
 */
#include "printing/excel/excel_test_grids.h"
#include "base/testing/test_locations.h"

namespace vexa::testing {

std::unique_ptr<TFastRepGrid> WalkGrid() {
  auto grid = std::make_unique<TFastRepGrid>();
  grid->LoadWholeTemplateFile(vexa::testing::TestDataDir() + "/excel/walk.vrk");
  grid->SetWorkMode(wmWork);
  // Values go through SetValue on the range at (col, row), as typed input.
  auto set = [&](int col, int row, const char* value) { grid->SetValue(*RepRangeAt(*grid, col, row), value); };
  set(1, 6, "(1 234)");
  set(1, 7, "12.5");
  set(1, 8, "12,5");
  set(2, 7, "abc");
  return grid;
}

std::unique_ptr<TFastGrid> PlainGrid(const std::vector<std::string>& texts) {
  auto grid = std::make_unique<TFastGrid>();
  grid->SetSize(static_cast<int>(texts.size()), 2);
  for (size_t i = 0; i < texts.size(); ++i) {
    grid->SetText(grid->EnsureRange({static_cast<int>(i) + 1, 1, static_cast<int>(i) + 1, 1}), texts[i]);
  }
  return grid;
}

std::unique_ptr<TFastGrid> MergedGrid(int areas) {
  auto grid = std::make_unique<TFastGrid>();
  grid->SetSize(4, areas);
  // r % 2 shifts the block: row 1 spans columns 2-3, row 2 columns 1-2.
  for (int r = 1; r <= areas; ++r) grid->SetText(grid->EnsureRange({1 + r % 2, r, 2 + r % 2, r}), std::to_string(r));
  return grid;
}

}  // namespace vexa::testing
