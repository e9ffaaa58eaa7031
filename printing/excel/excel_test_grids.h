#pragma once
// Grids the Excel tests export: the walk fixture form with values, plain
// grids of texts, many merged areas.

#include <memory>
#include <string>
#include <vector>

#include "editor/reportgrid/fastrepgrids.h"

namespace vexa::testing {

// testdata/excel/walk.vrk in work mode, with "(1 234)", "12.5", "12,5" and
// "abc" typed into its number cells as a user would.
std::unique_ptr<TFastRepGrid> WalkGrid();

// One row of text cells, then an empty row.
std::unique_ptr<TFastGrid> PlainGrid(const std::vector<std::string>& texts);

// `areas` rows, each with one block of two merged cells (alternately in
// columns 1-2 and 2-3) holding its row number.
std::unique_ptr<TFastGrid> MergedGrid(int areas);

}  // namespace vexa::testing
