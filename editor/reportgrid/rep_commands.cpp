// Row groups, renumbering, the row and column commands.
#include <algorithm>

#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_sorting.h"

namespace vexa {
namespace {

bool SameGroup(const TFastRepRow& a, const TFastRepRow& b) {
  return a.form == b.form && SameText(a.cloneset, b.cloneset) && a.clone_no == b.clone_no &&
         SameText(a.table, b.table);
}

}  // namespace

// ---------------------------------------------------------------- row groups

template <class Same>
static std::pair<int, int> Walk(const TFastRepGrid& g, int row, Same same) {
  int first = row, last = row;
  while (first > 1 && same(g.RepRow(first - 1), g.RepRow(row))) --first;
  while (last < g.MaxRow() && same(g.RepRow(last + 1), g.RepRow(row))) ++last;
  return {first, last};
}

std::pair<int, int> TFastRepGrid::LineRows(int row) const {
  return Walk(*this, row, [](const TFastRepRow& a, const TFastRepRow& b) {
    return SameGroup(a, b) && a.type == rtListLine && b.type == rtListLine && a.line_no == b.line_no;
  });
}

std::pair<int, int> TFastRepGrid::ListRows(int row) const {
  return Walk(*this, row, [](const TFastRepRow& a, const TFastRepRow& b) {
    return SameGroup(a, b) && a.type == rtListLine && b.type == rtListLine;
  });
}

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
  if (row < 1 || row > MaxRow() || d == 0) return;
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
    if (x.form != start.form || !SameText(x.cloneset, start.cloneset)) break;
    x.clone_no += d;
  }
  RecordUndo({"UCN", row, d});
}

bool TFastRepGrid::UndoCustom(const TUndoEntry& e) {
  if (e.code != "ULN" && e.code != "UCN") return false;
  bool lines = e.code == "ULN";
  SuspendUndo();
  lines ? ShiftLineNumbers(e.a, -e.b) : ShiftCloneNumbers(e.a, -e.b);
  ResumeUndo();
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
  if (n == 0 || times < 1) return 0;
  InsertRows(at, n * times);  // one insertion however many copies
  for (int& s : sources)
    if (s >= at) s += n * times;
  for (int k = 0; k < n * times; ++k) {
    const int i = k % n;
    const int src = sources[i], dst = at + k;
    CopyRowAttributes(dst, src, false);
    for (TFastRange* range : RangesAnchoredIn(src, src)) {
      auto* from = dynamic_cast<TFastRepRange*>(range);
      if (!from) continue;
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
      bool keep = keepValues || type == ctStatic || type == ctButton;
      to->text = keep ? from->text : std::string();
      to->SetStored(keep ? from->Stored() : std::string(), keep && from->Stored() != from->text);
      to->invalid = keep && from->invalid;
    }
  }
  return n;
}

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

// The first row of first..last whose line (or clone) number is above 1; 0
// when there is none.
static int FirstRowAbove1(const TFastRepGrid& g, int first, int last, int TFastRepRow::*number) {
  for (int r = first; r <= last; ++r)
    if (g.RepRow(r).*number > 1) return r;
  return 0;
}

int TFastRepGrid::CommandMask(int row) const {
  if (ReadOnly || row < 1 || row > MaxRow()) return 0;
  const TFastRepRow& r = RepRow(row);
  int mask = 0;
  if (r.type == rtListLine) {
    mask = 12315;
    if (RepRow(ListRows(row).second).line_no >= 2) mask |= 4;
  } else if (r.type == rtHeading) {
    mask = 2;
  }
  if (!r.cloneset.empty() && r.clone_no >= 1 && !CloneFilter().IsSet()) mask |= 0x3E0;
  return mask;
}

bool TFastRepGrid::RowOperation(int op, int row, bool checked) {
  if (row < 1 || row > MaxRow()) return false;
  if (op == 3 && RepRow(row).type != rtListLine) {
    // The nearest row above that takes new lines gets one after its line.
    for (int r = row - 1; r >= 1; --r)
      if (CommandMask(r) & (1 << 3)) return RowOperation(4, r);
    return false;
  }
  if (checked && !(CommandMask(row) & (1 << op)) && !(op == 2 && RepRow(row).type == rtListLine && !ReadOnly))
    return false;
  BeginUpdate();
  BeginUndoGroup();
  switch (op) {
    case 0: {
      auto [f, l] = RepRow(row).type == rtListLine ? LineRows(row) : std::pair{row, row};
      ClearRows(f, l);
      break;
    }
    case 1: {
      auto [f, l] = ListRows(row);
      if (int extra = FirstRowAbove1(*this, f, l, &TFastRepRow::line_no)) DeleteRows(extra, l);
      ClearRows(LineRows(f).first, LineRows(f).second);
      break;
    }
    case 2: {
      auto [lf, ll] = ListRows(row);
      auto [f, l] = LineRows(row);
      if (f == lf && l == ll) {
        ClearRows(f, l);
      } else {
        ShiftLineNumbers(f, -1);
        DeleteRows(f, l);
      }
      break;
    }
    case 4: {
      auto [f, l] = LineRows(row);
      int n = CopyRows(f, l, l + 1, false);
      ShiftLineNumbers(l + 1, 1);
      ClearRows(l + 1, l + n);
      break;
    }
    case 3: {
      auto [f, l] = LineRows(row);
      int n = CopyRows(f, l, f, false);
      ShiftLineNumbers(f + n, 1);
      ClearRows(f, f + n - 1);
      break;
    }
    case 5: {
      auto [f, l] = CloneRows(row);
      for (int r = l; r >= f; --r) {
        if (RepRow(r).type != rtListLine) continue;
        auto [lf, ll] = ListRows(r);
        lf = std::max(lf, f);
        int firstLine = RepRow(lf).line_no;
        int cut = 0;
        for (int x = lf; x <= ll; ++x)
          if (RepRow(x).line_no != firstLine) {
            cut = x;
            break;
          }
        if (cut) {
          DeleteRows(cut, ll);
          l -= ll - cut + 1;
        }
        r = lf;
      }
      ClearRows(f, l);
      break;
    }
    case 6: {
      auto [sf, sl] = ClonesetRows(row);
      auto [f, l] = CloneRows(row);
      if (f == sf && l == sl) {
        EndUndoGroup();
        EndUpdate();
        return RowOperation(5, row, checked);
      }
      DeleteRows(f, l);
      if (f <= MaxRow() && RepRow(f).form == RepRow(sf).form && SameText(RepRow(f).cloneset, RepRow(sf).cloneset))
        ShiftCloneNumbers(f, -1);
      break;
    }
    case 7:
    case 8: {
      auto [f, l] = CloneRows(row);
      int at = op == 7 ? f : l + 1;
      int n = CopyRows(f, l, at, true);
      ShiftCloneNumbers(op == 7 ? f + n : l + 1, 1);
      if (op == 7) {
        for (int r = f; r < f + n; ++r) RepRow(r).clone_no = RepRow(f + n).clone_no - 1;
      }
      ClearRows(at, at + n - 1);
      break;
    }
    case 9: {
      auto [f, l] = ClonesetRows(row);
      if (int extra = FirstRowAbove1(*this, f, l, &TFastRepRow::clone_no)) DeleteRows(extra, l);
      EndUndoGroup();
      EndUpdate();
      return RowOperation(5, f, checked);
    }
    case 12:
    case 13: {
      auto [f, l] = ListRows(row);
      for (int r = l; r >= f;) {
        auto [lf, ll] = LineRows(r);
        bool hasValue = false;
        for (TFastRange* range : RangesAnchoredIn(lf, ll)) {
          auto* c = dynamic_cast<TFastRepRange*>(range);
          if (c && c->IsValueCell() && !c->Stored().empty() &&
              (op == 12 || c->marker.find('@') != std::string::npos))
            hasValue = true;
        }
        if (!hasValue) {
          auto [xf, xl] = ListRows(lf);
          if (xf == lf && xl == ll) {
            ClearRows(lf, ll);
          } else {
            ShiftLineNumbers(lf, -1);
            DeleteRows(lf, ll);
          }
        }
        r = lf - 1;
      }
      break;
    }
    default: break;
  }
  EndUndoGroup();
  EndUpdate();
  if (OnDataChange) OnDataChange(*this);
  return true;
}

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
  static const std::pair<const char*, int> kRowCommands[] = {
      {"clear_list", 1},      {"clear_line", 0},      {"ins_line_before", 3}, {"ins_line_after", 4},
      {"clear_clone", 5},     {"del_clone", 6},       {"ins_clone_before", 7}, {"ins_clone_after", 8},
      {"clear_cloneset", 9}};
  const int row = cell.rect.top;
  for (const auto& [name, op] : kRowCommands)
    if (command == name) {
      RowOperation(op, row);
      return;
    }
  if (command == "del_line") {
    BeginUndoGroup();
    RowOperation(0, row);
    RowOperation(2, row);
    EndUndoGroup();
    return;
  }
  if (command == "clear_part" || command == "clear_form") return;
  TSortKey key;
  const bool sort = ColumnSortKey(command, cell.col_id, key);
  if (command == "clear_col" || sort) {
    if (ReadOnly || RepRow(row).type != rtListLine) return;
    auto [f, l] = ListRows(row);
    BeginUpdate();
    BeginUndoGroup();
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
    EndUndoGroup();
    EndUpdate();
    if (OnDataChange) OnDataChange(*this);
    return;
  }
  if (OnCommand) OnCommand(*this, cell, command);
}

void TFastRepGrid::AutoSort() {
  BeginUpdate();
  BeginUndoGroup();
  for (int r = 1; r <= MaxRow(); ++r) {
    const TFastRepRow& row = RepRow(r);
    if (row.type != rtListLine || row.sortby.empty()) continue;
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
    r = ClonesetRows(sf).second;
  }
  EndUndoGroup();
  EndUpdate();
}

}  // namespace vexa
