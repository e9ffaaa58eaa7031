#pragma once
// An array indexed by non-negative numbers whose memory follows the entries
// stored, not the highest index.
//
// While the entries are dense (as report lines and columns nearly always
// are) they live in a plain vector and an access is an array index. The
// first index that would leave most of the vector unused turns the array
// into an ordered map for good, so that a single high number (column 65535,
// line 30000) costs one entry instead of that many empty ones.
//
// T needs an overload IsEmptySlot(const T&) found by lookup: the array counts
// the slots it hands out for filling, and empty ones are not filled yet.
//
// Slots are never removed: an entry set back to its empty value keeps its
// index, which is what "highest index" (a table's LineCount, a line's
// ColCount) reports.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

inline bool IsEmptySlot(const std::string& s) { return s.empty(); }
inline bool IsEmptySlot(char c) { return c == 0; }

template <class T>
class TSparseArray {
 public:
  // The entry at `i`, or nullptr when no slot was ever made for it.
  const T* Find(int i) const {
    if (i < 0) return nullptr;
    if (!sparse_)
      return static_cast<size_t>(i) < dense_.size() ? &dense_[static_cast<size_t>(i)] : nullptr;
    auto it = map_.find(i);
    return it == map_.end() ? nullptr : &it->second;
  }
  T* Find(int i) { return const_cast<T*>(std::as_const(*this).Find(i)); }

  // The entry at `i` (i >= 0), made empty when it has no slot yet.
  T& Slot(int i) {
    if (!sparse_) {
      size_t at = static_cast<size_t>(i);
      if (at < dense_.size()) {
        if (IsEmptySlot(dense_[at])) ++filled_;
        return dense_[at];
      }
      if (at < 2 * filled_ + kDenseSlack) {
        ++filled_;
        dense_.resize(at + 1);
        return dense_[at];
      }
      ToMap();
    }
    return map_[i];
  }

  // Highest index with a slot; -1 when there is none.
  int Highest() const {
    if (!sparse_) return static_cast<int>(dense_.size()) - 1;
    return map_.empty() ? -1 : map_.rbegin()->first;
  }

  // The lowest index above `after` that has a slot; -1 when none. Slots may
  // hold the empty value.
  int Next(int after) const {
    if (!sparse_) {
      size_t at = after < 0 ? 0 : static_cast<size_t>(after) + 1;
      return at < dense_.size() ? static_cast<int>(at) : -1;
    }
    auto it = map_.upper_bound(after);
    return it == map_.end() ? -1 : it->first;
  }

  // Calls f(index, entry) for every slot in ascending order.
  template <class F>
  void ForEach(F&& f) const {
    if (!sparse_) {
      for (size_t i = 0; i < dense_.size(); ++i) f(static_cast<int>(i), dense_[i]);
    } else {
      for (const auto& [i, v] : map_) f(i, v);
    }
  }

  // Number of slots (stored entries, empty or not).
  size_t SlotCount() const { return sparse_ ? map_.size() : dense_.size(); }
  bool IsSparse() const { return sparse_; }

  void Clear() {
    std::vector<T>().swap(dense_);
    map_.clear();
    sparse_ = false;
    filled_ = 0;
  }

 private:
  // The vector may grow to twice the slots handed out for filling plus this
  // many: short lines and small tables never pay the map's cost. Counting
  // filled slots rather than the vector's length keeps a chain of doubling
  // jumps (63, 191, 447, ...) from growing it with nothing in it.
  static constexpr size_t kDenseSlack = 64;

  void ToMap() {
    for (size_t i = 0; i < dense_.size(); ++i)
      map_.emplace_hint(map_.end(), static_cast<int>(i), std::move(dense_[i]));
    std::vector<T>().swap(dense_);
    sparse_ = true;
  }

  bool sparse_ = false;
  size_t filled_ = 0;  // slots handed out while dense (refills of cleared ones count again)
  std::vector<T> dense_;
  std::map<int, T> map_;
};

template <class U>
bool IsEmptySlot(const TSparseArray<U>& a) {
  return a.SlotCount() == 0;
}

}  // namespace vexa
