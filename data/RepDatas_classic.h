#pragma once
// The data store: report values addressed by form id, clone set name, clone
// number, table name, line number and column number, one string per cell,
// with the reader and writer of XML data files.
//
// The store is a tree of named containers (forms, clone sets, clones,
// tables). Every container keeps its children in creation order, owns them
// and frees them when it is freed or cleared. Name lookups ignore case;
// values compare byte for byte. Clone number 0 means clone 1.
//
// Reading operations never create anything and return "", 0, -1 or nullptr
// for coordinates that do not exist. Writing operations create every missing
// level on the way.
//
// Threads: one thread at a time; the store holds no locks.
// Failures: loading is silent about missing and malformed local files (what
// was read before the fault stays); saving raises an exception carrying the
// message for the user and leaves the old file untouched.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "data/data_table.h"

namespace vexa {

// Highest clone number a clone set holds (a bad number in a file must not
// ask for millions of empty clones).
inline constexpr int kMaxCloneNo = 1000000;

// Name=value pairs in insertion order; names compare without regard to case.
class TParamList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Name(int i) const { return items_[static_cast<size_t>(i)].first; }
  const std::string& ValueAt(int i) const { return items_[static_cast<size_t>(i)].second; }
  int IndexOf(std::string_view name) const;
  // "" when absent.
  std::string Value(std::string_view name) const;
  // An empty value removes the pair.
  void Set(std::string_view name, std::string_view value);
  void Clear() { items_.clear(); }
  bool Empty() const { return items_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// An ordered list of named children owned by their container.
template <class T>
class TNamedList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Name(int i) const { return items_[static_cast<size_t>(i)].first; }
  T* At(int i) const { return items_[static_cast<size_t>(i)].second.get(); }
  int IndexOf(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (SameText(items_[i].first, name)) return static_cast<int>(i);
    }
    return -1;
  }
  T* Find(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : At(i);
  }
  T* Add(std::string name, std::unique_ptr<T> item) {
    items_.emplace_back(std::move(name), std::move(item));
    return items_.back().second.get();
  }
  void Delete(int i) { items_.erase(items_.begin() + i); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<T>>> items_;
};

class TDataClone {
 public:
  explicit TDataClone(int recordSize) : recordSize_(recordSize) {}
  virtual ~TDataClone() = default;

  TDataTable* TableByName(std::string_view name, bool create);
  const TNamedList<TDataTable>& Tables() const { return tables_; }
  TNamedList<TDataTable>& Tables() { return tables_; }
  TParamList& Params() { return params_; }
  const TParamList& Params() const { return params_; }
  int RecordSize() const { return recordSize_; }
  // True until the first SetValue or SetCloneParam reaches this clone.
  bool Untouched() const { return untouched_; }
  void Touch() { untouched_ = false; }
  // At least one parameter or one table with data.
  bool HasData() const;

 protected:
  virtual std::unique_ptr<TDataTable> CreateTable();

 private:
  int recordSize_;
  TNamedList<TDataTable> tables_;
  TParamList params_;
  bool untouched_ = true;
};

// Clones are numbered 1..CloneCount. Only clones that something reached are
// objects: the clones in between, which a higher number brings into being,
// are empty and untouched and take no memory, so clone 1,000,000 costs one
// clone, not a million.
class TDataCloneset {
 public:
  // A new clone set holds exactly one clone; call Init() after construction
  // (it needs the virtual CreateClone).
  explicit TDataCloneset(int recordSize) : recordSize_(recordSize) {}
  virtual ~TDataCloneset() = default;
  void Init();

  // No 0 (or less) is clone 1. With create, a missing clone is made and the
  // count grows to No (the clones in between are empty and untouched); No
  // above kMaxCloneNo raises EDataError.
  TDataClone* CloneByNo(int no, bool create);
  // Clone No (1-based, 0 means 1) without creating; nullptr beyond the count
  // and for an empty clone nothing has reached yet.
  TDataClone* CloneAt(int no) const;
  int CloneCount() const { return count_; }
  // The lowest number above `after` whose clone is an object; 0 when none.
  // Walks over the clones that may hold something.
  int NextClone(int after) const;
  // The lowest number in 1..CloneCount whose clone is not an object (empty,
  // no parameters, untouched); 0 when there is none.
  int FirstEmptyClone() const;
  // Removes clone No (1-based); the later clones move down one number.
  void DeleteClone(int no);
  // Drops every clone without tables, the later ones moving down, except
  // that clone 1 stays when no clone has tables: a clone set keeps at least
  // one clone.
  void DropClonesWithoutTables();
  int RecordSize() const { return recordSize_; }
  bool HasData() const;

 protected:
  virtual std::unique_ptr<TDataClone> CreateClone();

 private:
  int recordSize_;
  int count_ = 0;
  std::map<int, std::unique_ptr<TDataClone>> clones_;  // by number
};

class TDataForm {
 public:
  explicit TDataForm(int recordSize) : recordSize_(recordSize) {}
  virtual ~TDataForm() = default;

  TDataCloneset* ClonesetByName(std::string_view name, bool create);
  const TNamedList<TDataCloneset>& Clonesets() const { return clonesets_; }
  void DeleteCloneset(std::string_view name);
  // Removes the tables named exactly `name` (case-sensitive) from every
  // clone, then drops clones left without tables, never a clone set's last.
  void DeleteTable(std::string_view name);

  std::string GetValue(std::string_view cloneset, int cloneNo, std::string_view table, int line, int col) const;
  void SetValue(std::string_view cloneset, int cloneNo, std::string_view table, int line, int col,
                const std::string& value);
  std::string GetCloneParam(std::string_view cloneset, int cloneNo, std::string_view name) const;
  void SetCloneParam(std::string_view cloneset, int cloneNo, std::string_view name, std::string_view value);
  // The clone's own list; nullptr when the clone does not exist or nothing
  // has reached it yet (it has no parameters).
  TParamList* GetCloneParams(std::string_view cloneset, int cloneNo) const;
  int CloneCount(std::string_view cloneset) const;
  int FindClone(std::string_view cloneset, std::string_view name, std::string_view value) const;
  int LineCount(std::string_view cloneset, int cloneNo, std::string_view table) const;
  int ColCount(std::string_view cloneset, int cloneNo, std::string_view table, int line) const;
  TDataTable* GetTable(std::string_view cloneset, int cloneNo, std::string_view table) const;
  int FindLine(std::string_view cloneset, int cloneNo, std::string_view table, int col1, const std::string& val1,
               int col2 = 0, const std::string& val2 = {}, int col3 = 0, const std::string& val3 = {}) const;
  int FindNextLine(std::string_view cloneset, int cloneNo, std::string_view table) const;

  // Empties the form and its file name; Id, XMLHeader and XMLFooter stay.
  void Clear();
  // Replaces the content with the data file at `path` (a local path or a
  // "://" address). Missing and malformed local files are not errors.
  void LoadForm(const std::string& path, bool reverse);
  // Writes the data file; raises when the target cannot be written, leaving
  // the old file as it was.
  void SaveForm(const std::string& path, const std::string& formId, const std::string& xmlHeader,
                const std::string& xmlFooter, bool reverse);

  int RecordSize() const { return recordSize_; }
  std::string Id;
  std::string FileName;
  std::string XMLHeader;
  std::string XMLFooter;

 protected:
  virtual std::unique_ptr<TDataCloneset> CreateCloneset();

 private:
  TDataClone* Clone(std::string_view cloneset, int cloneNo) const;
  TDataClone* CreatePath(std::string_view cloneset, int cloneNo);

  int recordSize_;
  TNamedList<TDataCloneset> clonesets_;
};

class TDataStorage {
 public:
  TDataStorage() = default;
  virtual ~TDataStorage() = default;
  TDataStorage(const TDataStorage&) = delete;
  TDataStorage& operator=(const TDataStorage&) = delete;

  TDataForm* FormByName(std::string_view formId, int recordSize, bool create);
  const TNamedList<TDataForm>& Forms() const { return forms_; }

  void LoadForm(std::string_view formId, const std::string& path, int recordSize, bool reverse);
  // Does nothing (and writes no file) when the form does not exist.
  void SaveForm(const std::string& path, std::string_view formId, const std::string& xmlHeader,
                const std::string& xmlFooter, bool reverse);

  std::string GetValue(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table,
                       int line, int col) const;
  void SetValue(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table, int line,
                int col, const std::string& value);
  std::string GetCloneParam(std::string_view formId, std::string_view cloneset, int cloneNo,
                            std::string_view name) const;
  void SetCloneParam(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view name,
                     std::string_view value);
  TParamList* GetCloneParams(std::string_view formId, std::string_view cloneset, int cloneNo) const;
  int CloneCount(std::string_view formId, std::string_view cloneset) const;
  int FindClone(std::string_view formId, std::string_view cloneset, std::string_view name,
                std::string_view value) const;
  int LineCount(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table) const;
  int ColCount(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table,
               int line) const;
  TDataTable* GetTable(std::string_view formId, std::string_view cloneset, int cloneNo,
                       std::string_view table) const;
  int FindLine(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table, int col1,
               const std::string& val1, int col2 = 0, const std::string& val2 = {}, int col3 = 0,
               const std::string& val3 = {}) const;
  int FindNextLine(std::string_view formId, std::string_view cloneset, int cloneNo, std::string_view table) const;

  void Clear() { forms_.Clear(); }

 protected:
  virtual std::unique_ptr<TDataForm> CreateForm(int recordSize);

 private:
  TDataForm* Form(std::string_view formId) const { return forms_.Find(formId); }
  TNamedList<TDataForm> forms_;
};

}  // namespace vexa
