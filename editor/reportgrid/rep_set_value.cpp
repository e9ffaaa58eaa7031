// Setting values and the grid's dictionaries.
#include <algorithm>

#include "editor/model/grid_guards.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_cell_types.h"
#include "editor/reportgrid/rep_dict_map.h"
#include "editor/reportgrid/rep_values.h"

namespace vexa {

// Looks first in Lists, then in the dictionaries kept by LoadDictionaries, then through
// FindDictionary.
IDictionary* TFastRepGrid::GetDictionary(const std::string& name) {
  if (Lists.Serves(name)) return &Lists;
  auto it = loaded_dicts_.find(name);
  if (it != loaded_dicts_.end()) return it->second.get();
  return FindDictionary(name);
}

void TFastRepGrid::LoadDictionaries() {
  if (!OnLoadDictionary) return;
  ForEachRange([&](TFastRange& r) {
    auto* c = dynamic_cast<TFastRepRange*>(&r);
    if (!c || c->CellType() != ctEdit || c->list.empty()) return;
    if (Lists.Serves(c->list) || loaded_dicts_.count(c->list) || FindDictionary(c->list)) return;
    // A null result is not kept, so a later cell with the same list asks the handler again.
    if (auto d = OnLoadDictionary(*this, c->list)) loaded_dicts_[c->list] = std::move(d);
  });
}

// Searches rows with the same form, clone set, clone number and table for a bound cell other than
// the given one. A Param target matches a cell in a clone-parameter row; any other target matches
// by line (the cell's own line unless LineColumn) and by column id.
TFastRepRange* TFastRepGrid::FindMappedCell(const TFastRepRange& cell, const TMapTarget& target) {
  const TFastRepRow& own = RepRow(cell.rect.top);
  const int ownLine = CellLine(cell);
  const int line = target.kind == TMapTarget::LineColumn ? target.line : ownLine;
  int from = 1, to = MaxRow();
  if (target.kind != TMapTarget::Param && line == ownLine) {
    // Targets on the cell's own line are searched only 10 rows around it: a cell at row 5 searches
    // rows 1 to 15.
    from = std::max(1, cell.rect.top - 10);
    to = std::min(MaxRow(), cell.rect.top + 10);
  }
  for (int r = from; r <= to; ++r) {
    const TFastRepRow& row = RepRow(r);
    if (row.form != own.form || !SameText(row.cloneset, own.cloneset) || row.clone_no != own.clone_no ||
        !SameText(row.table, own.table))
      continue;
    for (TFastRange* range : RangesAnchoredIn(r, r)) {
      auto* c = dynamic_cast<TFastRepRange*>(range);
      if (!c || c == &cell || !c->IsBound()) continue;
      if (target.kind == TMapTarget::Param) {
        if (row.type == rtCloneParams && c->param == target.param) return c;
      } else if (row.type != rtCloneParams && CellLine(*c) == line && c->col_id == target.column) {
        return c;
      }
    }
  }
  return nullptr;
}

void TFastRepGrid::SetValue(TFastRepRange& cell, const std::string& input) {
  if (WorkMode() != wmWork) {
    // Outside work mode the input becomes the text itself, with each line break written as \r\n.
    SetText(&cell, ReplaceAll(ReplaceAll(input, "\r", ""), "\n", "\r\n"));
    return;
  }
  // setting_ stops calls made while a value is being set, and the Reset below clears it on every
  // exit. A read-only form still accepts values while loading.
  if ((ReadOnly && !loading_) || setting_) return;
  setting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{setting_};
  TUndoGroupGuard group(*this);
  const int type = cell.CellType();
  // The cell's condition entry goes out with the old stored value and comes back in at the end
  // with the new one, so the cell keeps exactly one entry.
  if (!cell.condition_prefix.empty()) Conditions.Remove(cell.condition_prefix + " " + cell.Stored());

  const std::string value = IsNumberType(type) ? NormaliseNumberInput(input) : input;
  if (value != cell.Stored()) {
    std::string shown = value, stored = value;
    bool invalid = false;
    std::string list = type == ctYesNo ? std::string(kYesNoList) : cell.list;
    TDictMap map = TDictMap::Parse(type == ctYesNo ? "@;*" : cell.dict_map);
    IDictionary* dict = IsDictionaryType(type) && !list.empty() ? GetDictionary(list) : nullptr;
    if (dict && !value.empty()) {
      // While loading, the lookup is needed only for a display target or for a target that is not
      // a value cell. Value cells that are targets are left out then, because the file supplies
      // their values.
      bool needed = !loading_ || map.HasDisplayTarget();
      std::vector<std::pair<TFastRepRange*, size_t>> targets;  // cell, field
      for (size_t i = 0; i < map.fields.size(); ++i)
        for (const TMapTarget& t : map.fields[i])
          if (t.kind != TMapTarget::Value && t.kind != TMapTarget::Display)
            if (TFastRepRange* other = FindMappedCell(cell, t)) {
              if (!other->IsValueCell()) needed = true;
              if (!(loading_ && other->IsValueCell())) targets.emplace_back(other, i);
            }
      if (needed) {
        TDictionaryRow row;
        bool found = false;
        try {
          found = dict->Lookup(list, map.keyField, true, row, value);
        } catch (const std::exception&) {
          found = false;
        }
        // A lookup that throws counts as not found and marks the cell invalid.
        invalid = !found;
        if (found) {
          for (size_t i = 0; i < map.fields.size() && i < row.size(); ++i)
            for (const TMapTarget& t : map.fields[i]) {
              if (t.kind == TMapTarget::Value) stored = row[i];
              if (t.kind == TMapTarget::Display) shown = row[i];
            }
          for (auto [other, field] : targets)
            if (field < row.size()) {
              // The nested call must get past the guard. Its own Reset clears the flag, and
              // setting it again here keeps this call guarded.
              setting_ = false;  // references are set like any value
              SetValue(*other, row[field]);
              setting_ = true;
            }
        }
      }
    }
    if (!ValidateCellValue(type, value)) invalid = true;
    if (shown == cell.text && (stored != cell.Stored() || invalid != cell.invalid))
      RecordSnapshot("RC", cell.rect);  // the text stays: keep the old value for undo all the same
    SetText(&cell, shown);
    cell.SetStored(stored, stored != shown);
    cell.invalid = invalid;
    cell.computed = false;
    if (!loading_ && OnValueSet) OnValueSet(*this, cell);
    if (!loading_ && OnDataChange) OnDataChange(*this);
    const TFastRepStyle* style = cell.RepStyle();
    // Only the row where the cell ends is measured again.
    if (textMetrics_ && style && style->autosize) {
      RecomputeAutoHeights(*textMetrics_, cell.rect.bottom, cell.rect.bottom);
    }
  }
  // The entry goes back even when the value did not change, since it was removed above.
  if (!cell.condition_prefix.empty()) {
    Conditions.Add(cell.condition_prefix + " " + cell.Stored());
    if (!loading_) Changed();
  }
}

// Sets a formula result as if it had been read from a data file. Undo is suspended, read-only is
// ignored, the value and change handlers are not called, and the guard against nested calls is
// lifted. Both flags are restored on exit.
void TFastRepGrid::SetComputedValue(TFastRepRange& cell, const std::string& value) {
  TUndoSuspension quiet(*this);
  struct Restore {
    bool& loading;
    bool& setting;
    bool wasLoading, wasSetting;
    ~Restore() {
      loading = wasLoading;
      setting = wasSetting;
    }
  } restore{loading_, setting_, loading_, setting_};
  // As a value read from a data file; the cell may be the one whose setting
  // started the calculation.
  loading_ = true;
  setting_ = false;
  SetValue(cell, value);
  // Set after SetValue, which clears computed whenever the value changes.
  cell.computed = true;
}

}  // namespace vexa
