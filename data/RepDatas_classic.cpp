/*
 * Builds and walks the data store tree form, clone set, clone, table, with a parameter list on
 * each clone. TDataStorage finds the form by id and passes the call down. Reads go through lookups
 * that never create and stop at the first missing level. Writes call FormByName and CreatePath,
 * which build each missing level, mark the clone touched and then create the table. A clone set
 * maps clone numbers to clone objects only where something was reached, while count_ holds the
 * highest number, so numbers missing from the map are empty clones. Each level makes its children
 * through a virtual Create* factory that passes recordSize on.
 */
#include "data/RepDatas_classic.h"

#include <algorithm>

#include "base/utf8.h"

namespace vexa {

// ---- TParamList ----

int TParamList::IndexOf(std::string_view name) const {
  // Linear scan with case-insensitive SameText; the first match wins, and Set never adds a second
  // pair with the same name.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameText(items_[i].first, name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TParamList::Value(std::string_view name) const {
  int i = IndexOf(name);
  // An absent name and an empty value both read as "", which matches Set never storing an empty
  // value.
  return i < 0 ? std::string() : items_[static_cast<size_t>(i)].second;
}

void TParamList::Set(std::string_view name, std::string_view value) {
  int i = IndexOf(name);
  // An empty value removes the pair; removing a name that is not there changes nothing.
  if (value.empty()) {
    if (i >= 0) items_.erase(items_.begin() + i);
  } else if (i >= 0) {
    items_[static_cast<size_t>(i)].second = std::string(value);
  } else {
    // New names go at the end with their case as given, which keeps insertion order.
    items_.emplace_back(std::string(name), std::string(value));
  }
}

// ---- TDataClone ----

std::unique_ptr<TDataTable> TDataClone::CreateTable() { return std::make_unique<TDataTable>(recordSize_); }

TDataTable* TDataClone::TableByName(std::string_view name, bool create) {
  if (TDataTable* t = tables_.Find(name)) return t;
  if (!create) return nullptr;
  // Only here is a table made, through the virtual CreateTable so that it gets this clone's record
  // size.
  return tables_.Add(std::string(name), CreateTable());
}

bool TDataClone::HasData() const {
  // Any parameter counts as data even when no table holds anything.
  if (!params_.Empty()) return true;
  for (int i = 0; i < tables_.Count(); ++i) {
    if (tables_.At(i)->HasData()) return true;
  }
  return false;
}

// ---- TDataCloneset ----

void TDataCloneset::Init() {
  // Does something only on a set with no clones, making clone 1 and count 1, so a second call is
  // harmless.
  if (count_ == 0) CloneByNo(1, true);
}

std::unique_ptr<TDataClone> TDataCloneset::CreateClone() { return std::make_unique<TDataClone>(recordSize_); }

TDataClone* TDataCloneset::CloneAt(int no) const {
  if (no <= 0) no = 1;
  auto it = clones_.find(no);
  // A number within the count that is missing from the map gives nullptr, just like a number
  // beyond the count.
  return it == clones_.end() ? nullptr : it->second.get();
}

TDataClone* TDataCloneset::CloneByNo(int no, bool create) {
  if (no <= 0) no = 1;
  if (TDataClone* c = CloneAt(no)) return c;
  if (!create) return nullptr;
  // The limit applies only when a new clone must be made.
  if (no > kMaxCloneNo) {
    throw EDataError("Номер копии " + std::to_string(no) + " больше " + std::to_string(kMaxCloneNo));
  }
  // Only the requested number enters the map. E.g. count 2 and CloneByNo(5, true) adds key 5 and
  // sets count to 5, while 3 and 4 stay empty clones with no objects.
  TDataClone* c = clones_.emplace(no, CreateClone()).first->second.get();
  count_ = std::max(count_, no);
  return c;
}

int TDataCloneset::NextClone(int after) const {
  // First key above `after`: with keys {1, 5}, NextClone(0)=1, NextClone(1)=5 and NextClone(5)=0.
  // Keys are always at least 1, so 0 can end the walk.
  auto it = clones_.upper_bound(after);
  return it == clones_.end() ? 0 : it->first;
}

int TDataCloneset::FirstEmptyClone() const {
  int expected = 1;
  for (const auto& entry : clones_) {
    // Keys are walked in ascending order; the first break in 1, 2, 3... is the lowest empty clone.
    // E.g. keys {1, 2, 5} with count 5 give 3, and keys {1, 2, 3} with count 3 give 4, which is
    // beyond the count, so 0.
    if (entry.first != expected) break;
    ++expected;
  }
  return expected <= count_ ? expected : 0;
}

void TDataCloneset::DeleteClone(int no) {
  // Out-of-range numbers, 0 included, are ignored here, unlike the clamping done by CloneAt.
  if (no < 1 || no > count_) return;
  // The number may belong to an empty clone with no object; the erase then does nothing, but the
  // later numbers still shift and the count still drops.
  clones_.erase(no);
  std::map<int, std::unique_ptr<TDataClone>> renumbered;
  // Map keys cannot be changed in place, so the map is rebuilt. Shifting keys down keeps their
  // order, so each hint at end() is correct. E.g. keys {1, 3, 4} minus 3 become {1, 3}, count 4 to
  // 3.
  for (auto& [n, c] : clones_) renumbered.emplace_hint(renumbered.end(), n > no ? n - 1 : n, std::move(c));
  clones_ = std::move(renumbered);
  --count_;
}

// Removing the clones without tables one by one from the last to the first,
// while more than one is left, keeps exactly the clones with tables, or
// clone 1 alone when none has any; this does it without visiting the empty
// clones in between.
void TDataCloneset::DropClonesWithoutTables() {
  std::map<int, std::unique_ptr<TDataClone>> kept;
  for (auto& entry : clones_) {
    // Only objects are visited. A clone with parameters but no tables is dropped too, and its
    // parameters with it.
    if (entry.second->Tables().Count() == 0) continue;
    // Kept clones are numbered 1..n in their old order. E.g. tables only in clones 2 and 4 out of
    // {1, 2, 4} give {1: old 2, 2: old 4} and count 2.
    kept.emplace_hint(kept.end(), static_cast<int>(kept.size()) + 1, std::move(entry.second));
  }
  if (kept.empty()) {
    auto first = clones_.find(1);
    // Clone 1 keeps its parameters when it is an object. The count is set to 1 even if clone 1 was
    // an empty clone.
    if (first != clones_.end()) kept.emplace(1, std::move(first->second));
    count_ = 1;
  } else {
    count_ = static_cast<int>(kept.size());
  }
  // The clones that were not moved are freed when the old map is replaced.
  clones_ = std::move(kept);
}

bool TDataCloneset::HasData() const {
  for (const auto& entry : clones_) {
    if (entry.second->HasData()) return true;
  }
  return false;
}

// ---- TDataForm ----

std::unique_ptr<TDataCloneset> TDataForm::CreateCloneset() { return std::make_unique<TDataCloneset>(recordSize_); }

TDataCloneset* TDataForm::ClonesetByName(std::string_view name, bool create) {
  if (TDataCloneset* cs = clonesets_.Find(name)) return cs;
  if (!create) return nullptr;
  TDataCloneset* cs = clonesets_.Add(std::string(name), CreateCloneset());
  // A new clone set is initialised at once, so every clone set this form creates starts with clone
  // 1 as an object and count 1.
  cs->Init();
  return cs;
}

void TDataForm::DeleteCloneset(std::string_view name) {
  int i = clonesets_.IndexOf(name);
  if (i >= 0) clonesets_.Delete(i);
}

void TDataForm::DeleteTable(std::string_view name) {
  for (int s = 0; s < clonesets_.Count(); ++s) {
    TDataCloneset* cs = clonesets_.At(s);
    for (int no = cs->NextClone(0); no != 0; no = cs->NextClone(no)) {
      TNamedList<TDataTable>& tables = cs->CloneAt(no)->Tables();
      // Walks backwards so that Delete does not shift the indices still to be checked; == makes
      // the match case-sensitive, unlike the lookups.
      for (int t = tables.Count() - 1; t >= 0; --t) {
        if (tables.Name(t) == name) tables.Delete(t);
      }
    }
    // Runs on every clone set, including those that never had the table, so clones with only
    // parameters are dropped and renumbered there as well.
    cs->DropClonesWithoutTables();
  }
}

TDataClone* TDataForm::Clone(std::string_view cloneset, int cloneNo) const {
  TDataCloneset* cs = clonesets_.Find(cloneset);
  return cs ? cs->CloneAt(cloneNo) : nullptr;
}

TDataClone* TDataForm::CreatePath(std::string_view cloneset, int cloneNo) {
  // Can create the clone set and then throw EDataError from CloneByNo, which leaves the new clone
  // set in place. E.g. cloneNo 7 on a new set gives clone 1 from Init, then clone 7, with count 7.
  return ClonesetByName(cloneset, true)->CloneByNo(cloneNo, true);
}

TDataTable* TDataForm::GetTable(std::string_view cloneset, int cloneNo, std::string_view table) const {
  TDataClone* c = Clone(cloneset, cloneNo);
  return c ? c->TableByName(table, false) : nullptr;
}

std::string TDataForm::GetValue(std::string_view cloneset, int cloneNo, std::string_view table, int line,
                                int col) const {
  TDataTable* t = GetTable(cloneset, cloneNo, table);
  return t ? t->GetValue(line, col) : std::string();
}

void TDataForm::SetValue(std::string_view cloneset, int cloneNo, std::string_view table, int line, int col,
                         const std::string& value) {
  // The path is built and the clone touched even when the value written is "".
  TDataClone* c = CreatePath(cloneset, cloneNo);
  c->Touch();
  c->TableByName(table, true)->SetValue(line, col, value);
}

std::string TDataForm::GetCloneParam(std::string_view cloneset, int cloneNo, std::string_view name) const {
  TDataClone* c = Clone(cloneset, cloneNo);
  return c ? c->Params().Value(name) : std::string();
}

void TDataForm::SetCloneParam(std::string_view cloneset, int cloneNo, std::string_view name,
                              std::string_view value) {
  TDataClone* c = CreatePath(cloneset, cloneNo);
  // An empty value still creates the path and touches the clone, though the pair itself is
  // removed.
  c->Touch();
  c->Params().Set(name, value);
}

TParamList* TDataForm::GetCloneParams(std::string_view cloneset, int cloneNo) const {
  TDataClone* c = Clone(cloneset, cloneNo);
  // The pointer goes into the clone and is valid only while the clone lives; DeleteClone,
  // DropClonesWithoutTables and Clear free it.
  return c ? &c->Params() : nullptr;
}

int TDataForm::CloneCount(std::string_view cloneset) const {
  TDataCloneset* cs = clonesets_.Find(cloneset);
  return cs ? cs->CloneCount() : 0;
}

int TDataForm::FindClone(std::string_view cloneset, std::string_view name, std::string_view value) const {
  TDataCloneset* cs = clonesets_.Find(cloneset);
  if (!cs) return -1;
  // An empty clone reads every parameter as "".
  const int empty = value.empty() ? cs->FirstEmptyClone() : 0;
  for (int no = cs->NextClone(0); no != 0; no = cs->NextClone(no)) {
    // Returns the lowest matching number. E.g. keys {1, 3}, count 3, clone 1 with name=x and clone
    // 3 without the name: the search for "" gives empty=2, clone 1 does not match, and at clone 3
    // the value 2 is returned.
    if (empty != 0 && empty < no) return empty;
    if (cs->CloneAt(no)->Params().Value(name) == value) return no;
  }
  // The empty clone above every object, or -1 when nothing matched.
  return empty != 0 ? empty : -1;
}

int TDataForm::LineCount(std::string_view cloneset, int cloneNo, std::string_view table) const {
  TDataTable* t = GetTable(cloneset, cloneNo, table);
  return t ? t->LineCount() : 0;
}

int TDataForm::ColCount(std::string_view cloneset, int cloneNo, std::string_view table, int line) const {
  TDataTable* t = GetTable(cloneset, cloneNo, table);
  return t ? t->ColCount(line) : 0;
}

int TDataForm::FindLine(std::string_view cloneset, int cloneNo, std::string_view table, int col1,
                        const std::string& val1, int col2, const std::string& val2, int col3,
                        const std::string& val3) const {
  TDataTable* t = GetTable(cloneset, cloneNo, table);
  // -1 also when any level of the path is missing.
  return t ? t->Find(col1, val1, col2, val2, col3, val3) : -1;
}

int TDataForm::FindNextLine(std::string_view cloneset, int cloneNo, std::string_view table) const {
  TDataTable* t = GetTable(cloneset, cloneNo, table);
  return t ? t->FindNext() : -1;
}

void TDataForm::Clear() {
  clonesets_.Clear();
  // The clone sets are freed with everything below them; pointers taken from them become invalid.
  FileName.clear();
}

// ---- TDataStorage ----

std::unique_ptr<TDataForm> TDataStorage::CreateForm(int recordSize) { return std::make_unique<TDataForm>(recordSize); }

TDataForm* TDataStorage::FormByName(std::string_view formId, int recordSize, bool create) {
  // recordSize is used only when the form is created; an existing form keeps its own.
  if (TDataForm* f = forms_.Find(formId)) return f;
  if (!create) return nullptr;
  return forms_.Add(std::string(formId), CreateForm(recordSize));
}

void TDataStorage::LoadForm(std::string_view formId, const std::string& path, int recordSize, bool reverse) {
  // Creates the form when it is missing before loading, so loading a missing file still leaves an
  // empty form.
  FormByName(formId, recordSize, true)->LoadForm(path, reverse);
}

void TDataStorage::SaveForm(const std::string& path, std::string_view formId, const std::string& xmlHeader,
                            const std::string& xmlFooter, bool reverse) {
  // The id is passed as given, not the form's stored name, which may differ in case.
  if (TDataForm* f = Form(formId)) f->SaveForm(path, std::string(formId), xmlHeader, xmlFooter, reverse);
}

std::string TDataStorage::GetValue(std::string_view formId, std::string_view cloneset, int cloneNo,
                                   std::string_view table, int line, int col) const {
  TDataForm* f = Form(formId);
  return f ? f->GetValue(cloneset, cloneNo, table, line, col) : std::string();
}

void TDataStorage::SetValue(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table,
                            int line, int col, const std::string& value) {
  // A form first created by a write gets record size 0; LoadForm or FormByName called earlier sets
  // it.
  FormByName(formId, 0, true)->SetValue(cloneset, cloneNo, table, line, col, value);
}

std::string TDataStorage::GetCloneParam(std::string_view formId, std::string_view cloneset, int cloneNo,
                                        std::string_view name) const {
  TDataForm* f = Form(formId);
  return f ? f->GetCloneParam(cloneset, cloneNo, name) : std::string();
}

void TDataStorage::SetCloneParam(std::string_view formId, std::string_view cloneset, int cloneNo,
                                 std::string_view name, std::string_view value) {
  // Same path as SetValue: the form is created with record size 0 when missing.
  FormByName(formId, 0, true)->SetCloneParam(cloneset, cloneNo, name, value);
}

TParamList* TDataStorage::GetCloneParams(std::string_view formId, std::string_view cloneset, int cloneNo) const {
  TDataForm* f = Form(formId);
  return f ? f->GetCloneParams(cloneset, cloneNo) : nullptr;
}

int TDataStorage::CloneCount(std::string_view formId, std::string_view cloneset) const {
  TDataForm* f = Form(formId);
  return f ? f->CloneCount(cloneset) : 0;
}

int TDataStorage::FindClone(std::string_view formId, std::string_view cloneset, std::string_view name,
                            std::string_view value) const {
  TDataForm* f = Form(formId);
  return f ? f->FindClone(cloneset, name, value) : -1;
}

int TDataStorage::LineCount(std::string_view formId, std::string_view cloneset, int cloneNo,
                            std::string_view table) const {
  TDataForm* f = Form(formId);
  return f ? f->LineCount(cloneset, cloneNo, table) : 0;
}

int TDataStorage::ColCount(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table,
                           int line) const {
  TDataForm* f = Form(formId);
  return f ? f->ColCount(cloneset, cloneNo, table, line) : 0;
}

TDataTable* TDataStorage::GetTable(std::string_view formId, std::string_view cloneset, int cloneNo,
                                   std::string_view table) const {
  TDataForm* f = Form(formId);
  return f ? f->GetTable(cloneset, cloneNo, table) : nullptr;
}

int TDataStorage::FindLine(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table,
                           int col1, const std::string& val1, int col2, const std::string& val2, int col3,
                           const std::string& val3) const {
  TDataForm* f = Form(formId);
  return f ? f->FindLine(cloneset, cloneNo, table, col1, val1, col2, val2, col3, val3) : -1;
}

int TDataStorage::FindNextLine(std::string_view formId, std::string_view cloneset, int cloneNo,
                               std::string_view table) const {
  TDataForm* f = Form(formId);
  // Every read wrapper returns the same default as the form does when the form id is unknown.
  return f ? f->FindNextLine(cloneset, cloneNo, table) : -1;
}

}  // namespace vexa
