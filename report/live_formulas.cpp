#include "report/live_formulas.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/utf8.h"
#include "data/data_file.h"
#include "editor/model/grid_guards.h"
#include "formulas/RepGridFormulas.h"

namespace vexa {

namespace {

// A clone number as the store counts it: clone 1 outside clone sets, and
// no clone below 1.
int StoreClone(const std::string& cloneset, int cloneNo) { return cloneset.empty() ? 1 : std::max(cloneNo, 1); }

// The store finds forms, clone sets and tables without regard to case.
std::string CellKey(const std::string& form, const std::string& cloneset, int cloneNo, const std::string& table,
                    int line, int col) {
  std::string key = Utf8Upper(form);
  key += '\t';
  key += Utf8Upper(cloneset);
  key += '\t';
  key += std::to_string(StoreClone(cloneset, cloneNo));
  key += '\t';
  key += Utf8Upper(table);
  key += '\t';
  key += std::to_string(line);
  key += '\t';
  key += std::to_string(col);
  return key;
}

bool FollowedCell(const TFastRepGrid& grid, const TFastRepRange& cell) {
  return cell.IsBound() && cell.IsValueCell() && !cell.donotsave && cell.col_id > 0 &&
         grid.RepRow(cell.rect.top).type != rtCloneParams;
}

// The forms the grid shows, each once.
std::vector<std::string> ShownForms(const TFastRepGrid& grid) {
  std::vector<std::string> forms;
  grid.FormFileNames("", "", forms);
  std::erase(forms, std::string());
  return forms;
}

}  // namespace

TLiveFormulas::TLiveFormulas(TFastRepGrid& grid) : grid_(grid) {}

TLiveFormulas::~TLiveFormulas() = default;

size_t TLiveFormulas::FormulaCount() const { return formulas_ ? formulas_->Engine().FormulaCount() : 0; }

void TLiveFormulas::Stop() {
  formulas_.reset();
  cells_.clear();
}

bool TLiveFormulas::Start(const std::string& templateName, const std::string& templateText,
                          const TReadForm& readForm, bool reverse, bool calculate, bool showErrors) {
  Stop();
  changed_ = 0;
  bool any = false;
  grid_.ForEachRange([&](TFastRange& r) {
    auto* c = dynamic_cast<TFastRepRange*>(&r);
    if (c && !c->formula.empty()) any = true;
  });
  if (!any) return false;

  auto formulas = std::make_unique<TRepGridFormulas>();
  formulas->ShowFormulaErrors = showErrors;
  TDataStorage& store = formulas->Data();
  // The forms shown, as their data files would be written now.
  const std::vector<std::string> shown = ShownForms(grid_);
  for (const std::string& form : shown) {
    TStringStream bytes(grid_.SaveData(nullptr, form, false));
    ReadDataFile(bytes, *store.FormByName(form, 0, true), false);
  }
  // The formulas are made over the shown forms' data (their instances
  // follow the clones and list lines there), as the batch calculation makes
  // a form's formulas after reading its data file.
  {
    TStringStream text(templateText);
    formulas->ReadTemplate(templateName, text, false);
  }
  // The other forms the formulas read, from their data files.
  std::set<std::string, TextLess> others;
  for (const std::string& form : shown) {
    std::vector<std::string> sources;
    formulas->Engine().CollectSources(form, "*", sources);
    for (const std::string& s : sources) others.insert(s.substr(0, s.find('\t')));
  }
  for (const std::string& form : shown) others.erase(form);
  for (const std::string& form : others) {
    if (form.empty() || form == "*" || form.find_first_of("/\\") != std::string::npos) continue;
    TStreamPtr input = readForm ? readForm(form) : nullptr;
    if (input) ReadDataFile(*input, *store.FormByName(form, 0, true), reverse);
  }

  grid_.ForEachRange([&](TFastRange& r) {
    auto* c = dynamic_cast<TFastRepRange*>(&r);
    if (!c || !FollowedCell(grid_, *c)) return;
    const TFastRepRow& row = grid_.RepRow(c->rect.top);
    cells_[CellKey(row.form, row.cloneset, row.clone_no, row.table, grid_.CellLine(*c), c->col_id)] = c;
  });
  formulas->Engine().OnStored = [this](const TStorageCoord& cell, const std::string& value) { Show(cell, value); };
  formulas_ = std::move(formulas);
  if (calculate) {
    for (const std::string& form : shown) formulas_->Engine().Calculate(form, "*");
  }
  return true;
}

bool TLiveFormulas::ValueSet(const TFastRepRange& cell) {
  changed_ = 0;
  if (!formulas_) return true;
  // A clone parameter selects clones for the formulas: they are made again.
  if (grid_.RepRow(cell.rect.top).type == rtCloneParams) return !cell.IsBound();
  if (!FollowedCell(grid_, cell)) return true;
  const TFastRepRow& row = grid_.RepRow(cell.rect.top);
  const int line = grid_.CellLine(cell);
  const int clone = StoreClone(row.cloneset, row.clone_no);
  TDataStorage& store = formulas_->Data();
  // A line or clone the store has not seen has no instances of the
  // formulas yet: only a new start makes them.
  if (!row.cloneset.empty() && clone > store.CloneCount(row.form, row.cloneset)) return false;
  if (row.type == rtListLine) {
    const TDataTable* table = store.GetTable(row.form, row.cloneset, clone, row.table);
    if (!table || table->Cells(line).empty()) return false;
  }
  formulas_->Engine().SetValue(row.form, row.cloneset, clone, row.table, line, cell.col_id, grid_.StoredValue(cell));
  return true;
}

void TLiveFormulas::Show(const TStorageCoord& coord, const std::string& value) {
  auto it = cells_.find(CellKey(coord.Form, coord.Cloneset, coord.CloneNo, coord.Table, coord.Line, coord.Col));
  if (it == cells_.end()) return;
  TFastRepRange& cell = *it->second;
  const std::string before = cell.Stored();
  grid_.SetComputedValue(cell, value);
  if (cell.Stored() != before) ++changed_;
}

void ClearComputedMarks(TFastRepGrid& grid) {
  // The update's end repaints the grid once.
  TUpdateGuard update(grid);
  grid.ForEachRange([](TFastRange& r) {
    if (auto* c = dynamic_cast<TFastRepRange*>(&r)) c->computed = false;
  });
}

}  // namespace vexa
