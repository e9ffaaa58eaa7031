// Row groups, renumbering, copying rows, the commands by name and sorting.
#include <algorithm>

#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_sorting.h"

namespace vexa {
namespace {

// Rows of one group share form, cloneset, clone number and table; the texts are compared with
// SameText. The row type and line number are left to the callers.
bool SameGroup(const TFastRepRow& a, const TFastRepRow& b) {
  return a.form == b.form && SameText(a.cloneset, b.cloneset) && a.clone_no == b.clone_no &&
         SameText(a.table, b.table);
}

}  // namespace

// ---------------------------------------------------------------- row groups

template <class Same>
static std::pair<int, int> Walk(const TFastRepGrid& g, int row, Same same) {
  // Grows the span from row up and down while the neighbour matches the starting row, not its
  // adjacent row, and stops at 1 and MaxRow. Returns an inclusive pair.
  int first = row, last = row;
  while (first > 1 && same(g.RepRow(first - 1), g.RepRow(row))) --first;
  while (last < g.MaxRow() && same(g.RepRow(last + 1), g.RepRow(row))) ++last;
  return {first, last};
}

// One list line: list rows of the same group that also share the line number.
std::pair<int, int> TFastRepGrid::LineRows(int row) const {
  return Walk(*this, row, [](const TFastRepRow& a, const TFastRepRow& b) {
    return SameGroup(a, b) && a.type == rtListLine && b.type == rtListLine && a.line_no == b.line_no;
  });
}

// The whole list: list rows of the same group, whatever their line numbers.
std::pair<int, int> TFastRepGrid::ListRows(int row) const {
  return Walk(*this, row, [](const TFastRepRow& a, const TFastRepRow& b) {
    return SameGroup(a, b) && a.type == rtListLine && b.type == rtListLine;
  });
}

// One clone: rows of any type with the same form, cloneset and clone number.
std::pair<int, int> TFastRepGrid::CloneRows(int row) const {
  return Walk(*this, row, [](const TFastRepRow& a, const TFastRepRow& b) {
    return a.form == b.form && SameText(a.cloneset, b.cloneset) && a.clone_no == b.clone_no;
  });
}

std::pair<int, int> TFastRepGrid::ClonesetRows(int row) const {
  return Walk(*this, row, [](const TFastRepRow& a, const TFastRepRow& b) {
    return a.form == b.form && SameText(a.cloneset, b.cloneset);
  });
}

// ---------------------------------------------------------------- renumbering

void TFastRepGrid::ShiftLineNumbers(int row, int d) {
  // Adds d to each row from row downward while rows stay list lines of the start row's group. The
  // shift is then recorded as ULN with row and d, which UndoCustom reverses.
  if (row < 1 || row > MaxRow() || d == 0) return;
  // A copy, so the fixed start row stays the reference while the loop edits the rows.
  const TFastRepRow start = RepRow(row);
  for (int r = row; r <= MaxRow(); ++r) {
    TFastRepRow& x = RepRow(r);
    if (!(x.type == rtListLine && SameGroup(x, start))) break;
    x.line_no += d;
  }
  RecordUndo({"ULN", row, d});
}

void TFastRepGrid::ShiftCloneNumbers(int row, int d) {
  if (row < 1 || row > MaxRow() || d == 0) return;
  const TFastRepRow start = RepRow(row);
  for (int r = row; r <= MaxRow(); ++r) {
    TFastRepRow& x = RepRow(r);
    // Clone numbers shift across the rest of the cloneset, whatever each row's clone number.
    if (x.form != start.form || !SameText(x.cloneset, start.cloneset)) break;
    x.clone_no += d;
  }
  RecordUndo({"UCN", row, d});
}

// Handles only ULN and UCN, replaying the shift with -d while a TUndoSuspension is held. Any other
// code returns false and is left unhandled here.
bool TFastRepGrid::UndoCustom(const TUndoEntry& e) {
  if (e.code != "ULN" && e.code != "UCN") return false;
  bool lines = e.code == "ULN";
  TUndoSuspension quiet(*this);
  lines ? ShiftLineNumbers(e.a, -e.b) : ShiftCloneNumbers(e.a, -e.b);
  return true;
}

// ---------------------------------------------------------------- copying and clearing

int TFastRepGrid::CopyRows(int first, int last, int at, bool onlyFirstListLines, bool keepValues, int times) {
  std::vector<int> sources;
  for (int r = first; r <= last; ++r) {
    const TFastRepRow& row = RepRow(r);
    if (onlyFirstListLines && row.type == rtListLine && r > first) {
      // only the first line of each run of list rows
      const TFastRepRow& prev = RepRow(r - 1);
      if (prev.type == rtListLine && SameGroup(prev, row)) {
        int runFirst = ListRows(r).first;
        if (runFirst < first) runFirst = first;
        if (RepRow(runFirst).line_no != row.line_no) continue;
      }
    }
    sources.push_back(r);
  }
  const int n = static_cast<int>(sources.size());
  // Nothing is inserted when no row qualifies or times is below 1.
  if (n == 0 || times < 1) return 0;
  InsertRows(at, n * times);  // one insertion however many copies
  // Sources at or below the insertion point moved down. Sources 10,11 with at=10, n=2 and times=1
  // become 12,13.
  for (int& s : sources)
    if (s >= at) s += n * times;
  for (int k = 0; k < n * times; ++k) {
    // k cycles through the sources, so the times copies follow one another in rows at, at+1, and
    // so on.
    const int i = k % n;
    const int src = sources[i], dst = at + k;
    CopyRowAttributes(dst, src, false);
    for (TFastRange* range : RangesAnchoredIn(src, src)) {
      auto* from = dynamic_cast<TFastRepRange*>(range);
      if (!from) continue;
      // Clips a merged cell's height so it stays inside the current copy. With n=3 and i=1, a cell
      // three rows tall is given height 1.
      int height = std::min(from->rect.bottom - from->rect.top, n - 1 - i);
      TGridRect rect{from->rect.left, dst, from->rect.right, dst + std::max(0, height)};
      auto* to = dynamic_cast<TFastRepRange*>(EnsureRange(rect));
      if (!to) continue;
      const TFastRange& base = *from;
      to->level = base.level;
      to->view_level = base.view_level;
      to->line_id = from->line_id;
      to->col_id = from->col_id;
      to->param = from->param;
      to->list = from->list;
      to->dict_map = from->dict_map;
      to->commands = from->commands;
      to->marker = from->marker;
      to->line_marker = from->line_marker;
      to->donotsave = from->donotsave;
      to->formula = from->formula;
      to->condition_prefix = from->condition_prefix;
      to->svod_marker = from->svod_marker;
      to->required = from->required;
      to->text_up_limit = from->text_up_limit;
      to->text_down_limit = from->text_down_limit;
      const TFastStyle& style = from->Style();
      ChangeRangeStyle(to, [&](TFastStyle& s) { s.Assign(style); });
      int type = from->CellType();
      // Static text and buttons always keep their text; other cells keep their value only with
      // keepValues. SetStored is told whether the stored value differs from the text.
      bool keep = keepValues || type == ctStatic || type == ctButton;
      to->text = keep ? from->text : std::string();
      to->SetStored(keep ? from->Stored() : std::string(), keep && from->Stored() != from->text);
      to->invalid = keep && from->invalid;
    }
  }
  // Returns the rows in one copy, not n*times; Reorder advances its insertion point by this.
  return n;
}

// A cell that is already empty and valid is left untouched. The entry in Conditions follows the
// value: "prefix value" is removed and "prefix " is added. The RC snapshot is taken only when the
// text is already empty, that is, when only the stored value or invalid flag will change.
void TFastRepGrid::ClearCell(TFastRepRange& cell) {
  if (cell.text.empty() && cell.Stored().empty() && !cell.invalid) return;
  if (!cell.condition_prefix.empty()) Conditions.Remove(cell.condition_prefix + " " + cell.Stored());
  if (cell.text.empty()) RecordSnapshot("RC", cell.rect);
  SetText(&cell, "");
  cell.SetStored("", false);
  cell.invalid = false;
  if (!cell.condition_prefix.empty()) Conditions.Add(cell.condition_prefix + " ");
}

void TFastRepGrid::ClearRows(int first, int last) {
  for (TFastRange* range : RangesAnchoredIn(first, last)) {
    auto* c = dynamic_cast<TFastRepRange*>(range);
    if (c && c->IsBound()) ClearCell(*c);
  }
}

// ---------------------------------------------------------------- commands

namespace {

struct Item {
  int first, last;
  TSortItem key;
};

}  // namespace

// Puts the lines (or clones) of rows first..last in the given order and
// numbers them 1, 2, ... (line numbers, or clone numbers).
static void Reorder(TFastRepGrid& g, int first, int last, std::vector<Item>& items,
                    const std::vector<size_t>& order, bool lines) {
  bool unchanged = true;
  for (size_t i = 0; i < order.size(); ++i) unchanged = unchanged && order[i] == i;
  if (unchanged) return;
  int at = last + 1;
  for (size_t k = 0; k < order.size(); ++k) {
    const Item& item = items[order[k]];
    int n = g.CopyRows(item.first, item.last, at, false, true);
    for (int r = at; r < at + n; ++r) (lines ? g.RepRow(r).line_no : g.RepRow(r).clone_no) = static_cast<int>(k) + 1;
    at += n;
  }
  g.DeleteRows(first, last);
}

// Builds one item per list line. Each key's value is the stored value of the line's first bound
// cell whose col_id, written as a decimal, equals the key; the value is empty when no cell
// matches.
static std::vector<Item> CollectLines(TFastRepGrid& g, int first, int last, const std::vector<TSortKey>& keys) {
  std::vector<Item> items;
  for (int r = first; r <= last;) {
    auto [lf, ll] = g.LineRows(r);
    Item it{lf, ll, {{}, g.RepRow(lf).line_no}};
    for (const TSortKey& k : keys) {
      std::string v;
      for (TFastRange* range : g.RangesAnchoredIn(lf, ll)) {
        auto* c = dynamic_cast<TFastRepRange*>(range);
        if (c && c->IsBound() && std::to_string(c->col_id) == k.key) {
          v = g.StoredValue(*c);
          break;
        }
      }
      it.key.values.push_back(v);
    }
    items.push_back(std::move(it));
    r = ll + 1;
  }
  return items;
}

void TFastRepGrid::ExecuteCommand(const std::string& command, const TFastRepRange& cell) {
  static const std::pair<const char*, TRowOperation> kRowCommands[] = {
      {"clear_list", roClearList},
      {"clear_line", roClearLine},
      {"ins_line_before", roInsertLineBefore},
      {"ins_line_after", roInsertLineAfter},
      {"clear_clone", roClearClone},
      {"del_clone", roDeleteClone},
      {"ins_clone_before", roInsertCloneBefore},
      {"ins_clone_after", roInsertCloneAfter},
      {"clear_cloneset", roClearCloneset}};
  // Row commands act on the row where the clicked cell starts.
  const int row = cell.rect.top;
  for (const auto& [name, op] : kRowCommands)
    if (command == name) {
      RowOperation(op, row);
      return;
    }
  if (command == "del_line") {
    TUndoGroupGuard group(*this);
    RowOperation(roClearLine, row);
    RowOperation(roDeleteLine, row);
    return;
  }
  // These two names are consumed here without any action and never reach OnCommand.
  if (command == "clear_part" || command == "clear_form") return;
  TSortKey key;
  // Evaluated first, because whether the command is a column sort decides the branch below.
  const bool sort = ColumnSortKey(command, cell.col_id, key);
  if (command == "clear_col" || sort) {
    // Column clearing and sorting need a list row. They cover the whole list holding the cell, not
    // only its line.
    if (ReadOnly || RepRow(row).type != rtListLine) return;
    auto [f, l] = ListRows(row);
    {
      TUpdateGuard update(*this);
      TUndoGroupGuard group(*this);
      if (sort) {
        std::vector<Item> items = CollectLines(*this, f, l, {key});
        std::vector<TSortItem> keys;
        for (const Item& it : items) keys.push_back(it.key);
        Reorder(*this, f, l, items, SortOrder({key}, keys), true);
      } else {
        for (TFastRange* range : RangesAnchoredIn(f, l)) {
          auto* c = dynamic_cast<TFastRepRange*>(range);
          if (c && c->IsBound() && c->col_id == cell.col_id) ClearCell(*c);
        }
      }
    }
    // Fires once after the guards close, even when no cell changed.
    if (OnDataChange) OnDataChange(*this);
    return;
  }
  // Any name not handled above goes to OnCommand, when it is set.
  if (OnCommand) OnCommand(*this, cell, command);
}

void TFastRepGrid::AutoSort() {
  TUpdateGuard update(*this);
  TUndoGroupGuard group(*this);
  // Reorder keeps the row count, so the index stays valid. Rows of a list just sorted are skipped
  // by the first-row test below.
  for (int r = 1; r <= MaxRow(); ++r) {
    const TFastRepRow& row = RepRow(r);
    if (row.type != rtListLine || row.sortby.empty()) continue;
    // Only the first row of a list reads its sortby.
    if (r > 1 && RepRow(r - 1).type == rtListLine && SameGroup(RepRow(r - 1), row)) continue;
    auto [f, l] = ListRows(r);
    std::vector<TSortKey> keys = ParseSortBy(row.sortby);
    std::vector<Item> items = CollectLines(*this, f, l, keys);
    std::vector<TSortItem> sortItems;
    for (const Item& it : items) sortItems.push_back(it.key);
    Reorder(*this, f, l, items, SortOrder(keys, sortItems), true);
  }
  // Clones by the values of their parameter cells.
  for (int r = 1; r <= MaxRow(); ++r) {
    const TFastRepRow& row = RepRow(r);
    if (row.type != rtCloneParams || row.sortby.empty() || row.cloneset.empty()) continue;
    auto [sf, sl] = ClonesetRows(r);
    if (r != sf && RepRow(sf).clone_no == row.clone_no && CloneRows(r).first != CloneRows(sf).first) continue;
    if (CloneRows(r).first != sf) continue;  // only the first clone's parameter row decides
    std::vector<TSortKey> keys = ParseSortBy(row.sortby);
    std::vector<Item> items;
    for (int x = sf; x <= sl;) {
      auto [cf, cl] = CloneRows(x);
      Item it{cf, cl, {{}, RepRow(cf).clone_no}};
      for (const TSortKey& k : keys) {
        std::string v;
        for (TFastRange* range : RangesAnchoredIn(cf, cl)) {
          auto* c = dynamic_cast<TFastRepRange*>(range);
          // Clone keys match the param name of cells on parameter rows.
          if (c && RepRow(c->rect.top).type == rtCloneParams && c->param == k.key) {
            v = StoredValue(*c);
            break;
          }
        }
        it.key.values.push_back(v);
      }
      items.push_back(std::move(it));
      x = cl + 1;
    }
    std::vector<TSortItem> sortItems;
    for (const Item& it : items) sortItems.push_back(it.key);
    Reorder(*this, sf, sl, items, SortOrder(keys, sortItems), false);
    // Jumps to the cloneset's end, so its other parameter rows are not visited again.
    r = ClonesetRows(sf).second;
  }
}

}  // namespace vexa
