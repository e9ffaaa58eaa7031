/*
 * Writes rows 1 to MaxRow, each as its table, clone and line numbers, then the cells anchored in
 * that row as text, stored value and "!" when invalid.
 */
#include "editor/reportgrid/rep_test_support.h"

#include <algorithm>

namespace vexa::testing {

std::string DumpRepGrid(const TFastRepGrid& g) {
  std::string out;
  for (int r = 1; r <= g.MaxRow(); ++r) {
    const TFastRepRow& row = g.RepRow(r);
    out += row.table + "#" + std::to_string(row.clone_no) + "." + std::to_string(row.line_no) + ":";
    std::vector<TFastRange*> cells = g.RangesAnchoredIn(r, r);
    // Sorting by left edge puts the cells in column order, whatever order RangesAnchoredIn
    // returns.
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->rect.left < b->rect.left; });
    for (TFastRange* range : cells) {
      auto* c = dynamic_cast<TFastRepRange*>(range);
      out += " [" + c->text + "|" + c->Stored() + (c->invalid ? "!" : "") + "]";
    }
    out += "\n";
  }
  return out;
}

}  // namespace vexa::testing
