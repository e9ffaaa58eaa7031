#pragma once
// TFastHeaders: for every header level -5..5 except 0, the ascending list of
// indexes (rows or columns) that carry it. The grid keeps its row lists in
// step with row header levels, inserts and deletes; the view collects the
// header bands to keep in sight from them.

#include <array>
#include <climits>
#include <vector>

namespace vexa {

class TFastHeaders {
 public:
  static constexpr int kMinLevel = -5;
  static constexpr int kMaxLevel = 5;

  void Clear();
  // Removes the index from every list, then adds it to the list of `level`
  // (nothing for level 0 or a level outside -5..5).
  void SetLevel(int index, int level);
  int LevelOf(int index) const;
  // After inserting `count` indexes at `index`: entries at or after it move up.
  void Inserted(int index, int count);
  // After deleting indexes `from`..`to`: entries inside go, later ones move down.
  void Deleted(int from, int to);
  const std::vector<int>& List(int level) const { return lists_[Slot(level)]; }
  bool Empty() const;

  // Leading bands for a first scrolled index (levels 1..5), appended to `out`
  // in ascending order.
  void LeadingBands(int first, std::vector<int>& out) const;
  // Trailing bands for a last scrolled index (levels -1..-5), ascending.
  void TrailingBands(int last, std::vector<int>& out) const;

 private:
  static int Slot(int level) { return level + 5; }
  std::array<std::vector<int>, 11> lists_;
};

}  // namespace vexa
