#pragma once
// Helpers shared by the report grid tests.

#include <string>

#include "editor/reportgrid/fastrepgrids.h"

namespace vexa::testing {

// Row structure and values, one line per row ("table#clone.line: [text|stored]
// ..." with the cells in column order), for comparing grid states.
std::string DumpRepGrid(const TFastRepGrid& grid);

}  // namespace vexa::testing
