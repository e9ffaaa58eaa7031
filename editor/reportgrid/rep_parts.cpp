// Parts of the form: clearing, hiding empty parts, visiting cells, edit
// checks, hints, button commands, automatic heights and print tasks.
#include <algorithm>

#include "base/fs_util.h"
#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_text.h"
#include "editor/reportgrid/rep_values.h"

namespace vexa {
namespace {

// The width of a drop-down button, reserved by cells that show one.
constexpr int kScrollBarWidth = 17;

// A pattern of "*" matches any value; any other pattern must agree with the value under SameText.
bool Matches(const std::string& pattern, const std::string& value) {
  return pattern == "*" || SameText(pattern, value);
}

}  // namespace

// Scans the rows from the bottom up, so that clearing one row does not move rows still to be
// visited. A "*" argument matches every row, and cloneNo 0 matches every clone number.
void TFastRepGrid::ClearData(const std::string& form, const std::string& cloneset, const std::string& table,
                             int cloneNo) {
  // Both guards span the whole loop, so every row operation and cleared cell below falls inside
  // one update and one undo group.
  TUpdateGuard update(*this);
  TUndoGroupGuard group(*this);
  for (int r = MaxRow(); r >= 1; --r) {
    const TFastRepRow& row = RepRow(r);
    if (!Matches(form, row.form) || !Matches(cloneset, row.cloneset) || !Matches(table, row.table) ||
        (cloneNo != 0 && row.clone_no != cloneNo))
      continue;
    // A matching clone numbered 2 or more resets its whole clone set to one clone. Because that
    // deletes rows, the scan restarts at the new bottom: r becomes MaxRow()+1, and the loop's
    // decrement brings it back to MaxRow().
    if (!row.cloneset.empty() && row.clone_no >= 2) {
      RowOperation(roClearCloneset, r, false);
      r = MaxRow() + 1;  // start again from the bottom
    } else if (row.type == rtListLine && row.line_no >= 2) {
      RowOperation(roClearList, r, false);
      r = MaxRow() + 1;
    } else {
      // Rows that stay in place have only the value cells anchored in them cleared. Cells that
      // merely extend into the row from above are left alone.
      for (TFastRange* range : RangesAnchoredIn(r, r)) {
        auto* c = dynamic_cast<TFastRepRange*>(range);
        if (c && c->IsValueCell()) ClearCell(*c);
      }
    }
  }
}

// A part is a run of consecutive rows with the same form, clone set and table. Every row of a part
// is hidden when the part has no value in any row, or when the grid holds no data at all. This
// method only ever hides rows; it never shows them again.
void TFastRepGrid::HideEmptyParts() {
  TUpdateGuard update(*this);
  const bool any = HasData(false);
  for (int r = 1; r <= MaxRow();) {
    const TFastRepRow& start = RepRow(r);
    int last = r;
    bool hasValue = RowHasValue(r);
    while (last < MaxRow()) {
      const TFastRepRow& next = RepRow(last + 1);
      // The form is compared exactly, while the clone set and table go through SameText. The first
      // row that differs ends the current part.
      if (next.form != start.form || !SameText(next.cloneset, start.cloneset) ||
          !SameText(next.table, start.table))
        break;
      ++last;
      hasValue = hasValue || RowHasValue(last);
    }
    if (!any || !hasValue)
      for (int x = r; x <= last; ++x) SetRowVisible(x, "0");
    // For example, if rows 1 to 3 form one part and row 4 starts another, then last is 3 and the
    // next part begins at r = 4.
    r = last + 1;
  }
}

void TFastRepGrid::ProcessCells(const TGridRect& rect, void* argument) {
  if (!OnProcessCells) return;
  bool stop = false;
  // The rows of rect are clamped to 1..MaxRow(), and stop, which the handler may set, ends both
  // loops.
  for (int r = std::max(1, rect.top); r <= std::min(rect.bottom, MaxRow()) && !stop; ++r) {
    const std::vector<TFastRange*>& ranges = Row(r).ranges;
    for (size_t i = 0; i < ranges.size() && !stop; ++i) {
      auto* c = dynamic_cast<TFastRepRange*>(ranges[i]);
      // A cell is visited only in its top row and only when its left column lies inside rect, so a
      // merged cell is reported once. The index passed on is its position in the row's ranges
      // list.
      if (!c || c->rect.top != r || c->rect.left < rect.left || c->rect.left > rect.right) continue;
      OnProcessCells(*this, r, static_cast<int>(i), stop, argument, *c);
    }
  }
}

bool TFastRepGrid::CanEditCell(const TFastRepRange& cell) const {
  if (WorkMode() != wmWork || !cell.IsValueCell()) return false;
  if (CloneFilter().IsSet() && RepRow(cell.rect.top).type == rtCloneParams) return false;
  // Once formulas are computed, a cell with a formula is locked.
  if (FormulasComputed && !cell.formula.empty()) return false;
  // A read-only form still lets ctEdit cells be edited.
  return !ReadOnly || cell.CellType() == ctEdit;
}

std::string TFastRepGrid::EditRefusal(const TFastRepRange& cell) const {
  // The result is empty when no refusal applies. When both the formula rule and the
  // clone-parameter rule apply, the formula message is the one returned.
  if (WorkMode() != wmWork || !cell.IsValueCell() || CanEditCell(cell)) return {};
  if (FormulasComputed && !cell.formula.empty()) return "Графа вычисляется по формуле";
  if (CloneFilter().IsSet() && RepRow(cell.rect.top).type == rtCloneParams)
    return "Параметры фрагмента в этом окне не меняются";
  return "Форма открыта только для просмотра";
}

std::string TFastRepGrid::CellHint(const TFastRepRange& cell) const {
  return CellHintText(RefHints && cell.IsValueCell(), FormulaHints, std::to_string(CellLine(cell)),
                      std::to_string(cell.col_id), cell.formula, cell.line_id, cell.col_id);
}

// Splits the commands at ';' and skips empty items. An item without '=' pairs with itself;
// otherwise it is split at its first '='. For example, "a=b;c;;d=e=f" gives (a,b), (c,c) and
// (d,e=f).
std::vector<std::pair<std::string, std::string>> TFastRepGrid::ButtonCommands(const TFastRepRange& cell) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (cell.commands.empty()) return pairs;
  for (std::string_view item : SplitView(cell.commands, ';')) {
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos)
      pairs.emplace_back(item, item);
    else
      pairs.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return pairs;
}

// Only sets the invalid flag and never clears it. A ctEdit cell with a list and a stored value is
// flagged when the dictionary does not find that value or when the lookup throws. A list with no
// dictionary leaves the cell as it is.
void TFastRepGrid::VerifyEditCells() {
  ForEachRange([&](TFastRange& r) {
    auto* c = dynamic_cast<TFastRepRange*>(&r);
    if (!c || c->CellType() != ctEdit || c->list.empty() || c->Stored().empty()) return;
    IDictionary* dict = GetDictionary(c->list);
    if (!dict) return;
    TDictionaryRow row;
    bool found = false;
    try {
      found = dict->Lookup(c->list, 1, false, row, c->Stored());
    } catch (const std::exception&) {
      found = false;
    }
    if (!found) c->invalid = true;
  });
}

void TFastRepGrid::RecomputeAutoHeights(const ITextMetrics& metrics, int fromRow, int toRow) {
  // A toRow of 0 or less means up to the last row.
  const int last = toRow > 0 ? std::min(toRow, MaxRow()) : MaxRow();
  for (int r = std::max(1, fromRow); r <= last; ++r) {
    int tallest = 0;
    for (TFastRange* range : Row(r).ranges) {
      auto* c = dynamic_cast<TFastRepRange*>(range);
      const TFastRepStyle* style = c ? c->RepStyle() : nullptr;
      // A cell is measured only on its bottom row, so the heights of the rows it covers above can
      // be taken off.
      if (!style || !style->autosize || c->rect.bottom != r) continue;
      int width = 0;
      for (int col = c->rect.left; col <= c->rect.right; ++col) width += ColWidth(col);
      // The width is the span of the cell's columns minus its left and right padding, and minus
      // the drop-down button when it has one. For example, columns 60 and 40 with padding 2 and 2
      // and a button give 100-4-17=79.
      width -= style->span[edLeft] + style->span[edRight];
      if (HasDropDownButton(style->type)) width -= kScrollBarWidth;
      std::string text = DisplayText(*c);
      bool wrap = style->wordwrap || text.find('\n') != std::string::npos;
      int h = metrics.TextHeight(*style, text, std::max(1, width), wrap) + style->span[edTop] +
              style->span[edBottom];
      h = std::min(h, kMaxAutoRowHeight);
      // Uses the base heights of the rows above, without their auto heights. For example, text 50
      // high in a cell over rows 3 and 4, with row 3 at 20, asks 30 of row 4; the result can drop
      // below 0, and then it never raises tallest.
      for (int other = c->rect.top; other < r; ++other) h -= TFastGrid::RowHeight(other);
      tallest = std::max(tallest, h);
    }
    // This stays 0 when no autosize cell ends on the row, which leaves the base height in force.
    RepRow(r).auto_height = tallest;
  }
}

int TFastRepGrid::RowHeight(int row) const {
  int h = TFastGrid::RowHeight(row);
  // Outside work mode, for a row of base height 0 and for rows out of range, the base height is
  // returned unchanged.
  if (WorkMode() != wmWork || h == 0 || row < 1 || row > MaxRow()) return h;
  return std::max(h, RepRow(row).auto_height);
}

// task is a ','-separated list: the template file comes first, then the data files, and the items
// R (load the data in reverse) and X (hide empty parts) may appear anywhere after it. The template
// is loaded in design mode, and the data in work mode.
void TFastRepGrid::PreparePrintTask(const std::string& task) {
  std::vector<std::string> items;
  for (std::string_view item : SplitView(task, ',')) items.emplace_back(item);
  bool reverse = false, hideEmpty = false;
  for (const std::string& item : items) {
    reverse = reverse || Trim(item) == "R";
    hideEmpty = hideEmpty || Trim(item) == "X";
  }
  TUpdateGuard update(*this);
  SetWorkMode(wmDesign);
  ClearReport();
  LoadWholeTemplateFile(Trim(items[0]));
  SetWorkMode(wmWork);
  for (size_t i = 1; i < items.size(); ++i) {
    std::string path = Trim(items[i]);
    // Missing files are skipped, and so are the R and X items.
    if (path == "R" || path == "X" || !FileExists(path)) continue;
    try {
      LoadDataFile(path, reverse);
    } catch (const std::exception&) {
      // one unreadable data file does not stop the printing of the others
    }
  }
  if (hideEmpty) HideEmptyParts();
  // The handler runs last, after the data is loaded and the empty parts are hidden.
  if (OnBeforePrint) OnBeforePrint(*this);
}

}  // namespace vexa
