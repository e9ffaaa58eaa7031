// The row operations: which a row allows, and one function for each.
#include "editor/reportgrid/rep_row_operations.h"

#include <algorithm>

#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"

namespace vexa {

std::optional<TRowOperation> RowOperationFromNumber(int number) {
  switch (number) {
    case roClearLine:
    case roClearList:
    case roDeleteLine:
    case roInsertLineBefore:
    case roInsertLineAfter:
    case roClearClone:
    case roDeleteClone:
    case roInsertCloneBefore:
    case roInsertCloneAfter:
    case roClearCloneset:
    case roDeleteEmptyLines:
    case roDeleteLinesWithoutMarkedValues:
      return static_cast<TRowOperation>(number);
    default:
      return std::nullopt;
  }
}

namespace {

// The first row of first..last whose line (or clone) number is above 1; 0
// when there is none.
int FirstRowAbove1(const TFastRepGrid& g, int first, int last, int TFastRepRow::*number) {
  for (int r = first; r <= last; ++r)
    if (g.RepRow(r).*number > 1) return r;
  return 0;
}

void ClearLine(TFastRepGrid& g, int row) {
  auto [f, l] = g.RepRow(row).type == rtListLine ? g.LineRows(row) : std::pair{row, row};
  g.ClearRows(f, l);
}

void ClearList(TFastRepGrid& g, int row) {
  auto [f, l] = g.ListRows(row);
  if (int extra = FirstRowAbove1(g, f, l, &TFastRepRow::line_no)) g.DeleteRows(extra, l);
  auto [lf, ll] = g.LineRows(f);
  g.ClearRows(lf, ll);
}

// A list keeps at least one line: its only line is cleared instead.
void DeleteLine(TFastRepGrid& g, int row) {
  auto [lf, ll] = g.ListRows(row);
  auto [f, l] = g.LineRows(row);
  if (f == lf && l == ll) {
    g.ClearRows(f, l);
    return;
  }
  g.ShiftLineNumbers(f, -1);
  g.DeleteRows(f, l);
}

void InsertLineBefore(TFastRepGrid& g, int row) {
  auto [f, l] = g.LineRows(row);
  int n = g.CopyRows(f, l, f, false);
  g.ShiftLineNumbers(f + n, 1);
  g.ClearRows(f, f + n - 1);
}

void InsertLineAfter(TFastRepGrid& g, int row) {
  auto [f, l] = g.LineRows(row);
  int n = g.CopyRows(f, l, l + 1, false);
  g.ShiftLineNumbers(l + 1, 1);
  g.ClearRows(l + 1, l + n);
}

void ClearClone(TFastRepGrid& g, int row) {
  auto [f, l] = g.CloneRows(row);
  for (int r = l; r >= f; --r) {
    if (g.RepRow(r).type != rtListLine) continue;
    auto [lf, ll] = g.ListRows(r);
    lf = std::max(lf, f);
    int firstLine = g.RepRow(lf).line_no;
    int cut = 0;
    for (int x = lf; x <= ll; ++x)
      if (g.RepRow(x).line_no != firstLine) {
        cut = x;
        break;
      }
    if (cut) {
      g.DeleteRows(cut, ll);
      l -= ll - cut + 1;
    }
    r = lf;
  }
  g.ClearRows(f, l);
}

// A clone set keeps at least one clone: its only clone is cleared instead.
void DeleteClone(TFastRepGrid& g, int row) {
  auto [sf, sl] = g.ClonesetRows(row);
  auto [f, l] = g.CloneRows(row);
  if (f == sf && l == sl) {
    ClearClone(g, row);
    return;
  }
  g.DeleteRows(f, l);
  if (f <= g.MaxRow() && g.RepRow(f).form == g.RepRow(sf).form &&
      SameText(g.RepRow(f).cloneset, g.RepRow(sf).cloneset))
    g.ShiftCloneNumbers(f, -1);
}

// The copy takes only the first line of each list; it gets the number the
// original had when it goes in front.
void InsertClone(TFastRepGrid& g, int row, bool before) {
  auto [f, l] = g.CloneRows(row);
  int at = before ? f : l + 1;
  int n = g.CopyRows(f, l, at, true);
  g.ShiftCloneNumbers(before ? f + n : l + 1, 1);
  if (before) {
    for (int r = f; r < f + n; ++r) g.RepRow(r).clone_no = g.RepRow(f + n).clone_no - 1;
  }
  g.ClearRows(at, at + n - 1);
}

void ClearCloneset(TFastRepGrid& g, int row) {
  auto [f, l] = g.ClonesetRows(row);
  if (int extra = FirstRowAbove1(g, f, l, &TFastRepRow::clone_no)) g.DeleteRows(extra, l);
  ClearClone(g, f);
}

bool LineHasValue(TFastRepGrid& g, int first, int last, bool markedOnly) {
  for (TFastRange* range : g.RangesAnchoredIn(first, last)) {
    auto* c = dynamic_cast<TFastRepRange*>(range);
    if (c && c->IsValueCell() && !c->Stored().empty() &&
        (!markedOnly || c->marker.find('@') != std::string::npos))
      return true;
  }
  return false;
}

// From the last line up, so that deleting does not move the lines still to
// be looked at.
void DeleteLinesWithoutValues(TFastRepGrid& g, int row, bool markedOnly) {
  auto [f, l] = g.ListRows(row);
  for (int r = l; r >= f;) {
    auto [lf, ll] = g.LineRows(r);
    if (!LineHasValue(g, lf, ll, markedOnly)) DeleteLine(g, lf);
    r = lf - 1;
  }
}

void Run(TFastRepGrid& g, TRowOperation op, int row) {
  switch (op) {
    case roClearLine: return ClearLine(g, row);
    case roClearList: return ClearList(g, row);
    case roDeleteLine: return DeleteLine(g, row);
    case roInsertLineBefore: return InsertLineBefore(g, row);
    case roInsertLineAfter: return InsertLineAfter(g, row);
    case roClearClone: return ClearClone(g, row);
    case roDeleteClone: return DeleteClone(g, row);
    case roInsertCloneBefore: return InsertClone(g, row, true);
    case roInsertCloneAfter: return InsertClone(g, row, false);
    case roClearCloneset: return ClearCloneset(g, row);
    case roDeleteEmptyLines: return DeleteLinesWithoutValues(g, row, false);
    case roDeleteLinesWithoutMarkedValues: return DeleteLinesWithoutValues(g, row, true);
  }
}

// Deleting a line is open to every list line of an editable grid, also the
// only line (which it clears), although the mask offers it only when there
// is a second line.
bool Allowed(const TFastRepGrid& g, TRowOperation op, int row) {
  if (g.CommandMask(row) & RowOperationBit(op)) return true;
  return op == roDeleteLine && g.RepRow(row).type == rtListLine && !g.ReadOnly;
}

}  // namespace

int TFastRepGrid::CommandMask(int row) const {
  if (ReadOnly || row < 1 || row > MaxRow()) return 0;
  const TFastRepRow& r = RepRow(row);
  int mask = 0;
  if (r.type == rtListLine) {
    mask = kListRowOperations;
    if (RepRow(ListRows(row).second).line_no >= 2) mask |= RowOperationBit(roDeleteLine);
  } else if (r.type == rtHeading) {
    mask = kHeadingRowOperations;
  }
  if (!r.cloneset.empty() && r.clone_no >= 1 && !CloneFilter().IsSet()) mask |= kCloneOperations;
  return mask;
}

bool TFastRepGrid::RowOperation(int number, int row, bool checked) {
  const std::optional<TRowOperation> op = RowOperationFromNumber(number);
  if (!op || row < 1 || row > MaxRow()) return false;
  if (*op == roInsertLineBefore && RepRow(row).type != rtListLine) {
    // The nearest row above that takes new lines gets one after its line.
    for (int r = row - 1; r >= 1; --r)
      if (CommandMask(r) & RowOperationBit(roInsertLineBefore)) return RowOperation(roInsertLineAfter, r);
    return false;
  }
  if (checked && !Allowed(*this, *op, row)) return false;
  {
    TUpdateGuard update(*this);
    TUndoGroupGuard group(*this);
    Run(*this, *op, row);
  }
  if (OnDataChange) OnDataChange(*this);
  return true;
}

}  // namespace vexa
