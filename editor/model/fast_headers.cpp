/*
 * Keeps a sorted list of row or column indexes for each header level from -5 to 5, and finds which
 * header bands stay in sight while scrolling. SetLevel removes an index from every list before
 * adding it to one, so it keeps each index in at most one list. Inserted and Deleted shift the
 * lists as the grid's indexes move. LeadingBands walks levels 1..5 and TrailingBands walks levels
 * -1..-5. At each level they take the nearest run of consecutive entries beyond the scroll
 * position that lies past the band taken at the level before.
 */
#include "editor/model/fast_headers.h"

#include <algorithm>

namespace vexa {

void TFastHeaders::Clear() {
  for (auto& l : lists_) l.clear();
}

bool TFastHeaders::Empty() const {
  for (const auto& l : lists_) {
    if (!l.empty()) return false;
  }
  return true;
}

void TFastHeaders::SetLevel(int index, int level) {
  for (auto& l : lists_) {
    auto it = std::lower_bound(l.begin(), l.end(), index);
    if (it != l.end() && *it == index) l.erase(it);
  }
  // Level 0 means no header, so the index is only removed.
  if (level == 0 || level < kMinLevel || level > kMaxLevel) return;
  auto& l = lists_[Slot(level)];
  l.insert(std::lower_bound(l.begin(), l.end(), index), index);
}

int TFastHeaders::LevelOf(int index) const {
  for (int level = kMinLevel; level <= kMaxLevel; ++level) {
    const auto& l = lists_[Slot(level)];
    if (std::binary_search(l.begin(), l.end(), index)) return level;
  }
  return 0;
}

void TFastHeaders::Inserted(int index, int count) {
  for (auto& l : lists_) {
    for (auto it = std::lower_bound(l.begin(), l.end(), index); it != l.end(); ++it) *it += count;
  }
}

void TFastHeaders::Deleted(int from, int to) {
  const int count = to - from + 1;
  for (auto& l : lists_) {
    auto first = std::lower_bound(l.begin(), l.end(), from);
    auto last = std::upper_bound(first, l.end(), to);
    // Later entries shift before the erase, because erasing would invalidate last.
    for (auto it = last; it != l.end(); ++it) *it -= count;
    l.erase(first, last);
  }
}

void TFastHeaders::LeadingBands(int first, std::vector<int>& out) const {
  std::vector<int> found;
  int previous = -1;
  for (int level = 1; level <= kMaxLevel; ++level) {
    const auto& l = lists_[Slot(level)];
    // Last entry below `first` ...
    auto it = std::lower_bound(l.begin(), l.end(), first);
    if (it == l.begin()) continue;
    --it;
    // ... and above the band taken at the previous level.
    if (*it <= previous) continue;
    int e = *it;
    found.push_back(e);
    // Example: level 1 holds {3, 4, 5} and first is 7, so 5, 4 and 3 are taken and previous
    // becomes 5; a level 2 entry of 2 is then skipped because it is not above 5.
    while (it != l.begin() && *(it - 1) == e - 1 && e - 1 > previous) {
      --it;
      --e;
      found.push_back(e);
    }
    previous = *std::max_element(found.begin(), found.end());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

void TFastHeaders::TrailingBands(int last, std::vector<int>& out) const {
  std::vector<int> found;
  int previous = INT_MAX;
  for (int level = -1; level >= kMinLevel; --level) {
    const auto& l = lists_[Slot(level)];
    auto it = std::upper_bound(l.begin(), l.end(), last);
    if (it == l.end() || *it >= previous) continue;
    int e = *it;
    found.push_back(e);
    while (it + 1 != l.end() && *(it + 1) == e + 1 && e + 1 < previous) {
      ++it;
      ++e;
      found.push_back(e);
    }
    previous = *std::min_element(found.begin(), found.end());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace vexa
