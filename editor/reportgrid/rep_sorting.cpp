/*
 * Turns a sortby string into keys and orders items by them. SortOrder reduces each item's key
 * values once to a comparable form: numbers and dates become a double in rank 0, and anything else
 * becomes text in rank 1. It then sorts a vector of indexes, comparing the keys in turn, then old
 * numbers, then indexes. ColumnSortKey builds a single key from one of the fixed column commands.
 */
#include "editor/reportgrid/rep_sorting.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "editor/reportgrid/rep_text.h"
#include "editor/reportgrid/rep_values.h"
#include "editor/resolvePeriod.h"

namespace vexa {
namespace {

// Only "num" and the listed "float" names give a number key and only "date" gives a date key;
// "str" and any unknown type fall through to text.
TSortKey::Kind KindOf(std::string_view type) {
  for (const char* n : {"num", "float", "float2", "float3", "float4", "float6"})
    if (SameText(type, n)) return TSortKey::Number;
  if (SameText(type, "date")) return TSortKey::Date;
  return TSortKey::Text;
}

// A value reduced to something comparable: a number, or text in a later rank.
struct Comparable {
  int rank = 0;  // 0: number or date, 1: text
  double number = 0;
  std::string text;
};

Comparable MakeComparable(const TSortKey& key, const std::string& value) {
  Comparable c;
  if (key.kind == TSortKey::Number) {
    std::string_view t = TrimView(value);
    // A blank cell becomes the number 0 in rank 0, so it sorts among the numbers, not with the
    // text.
    if (t.empty()) return c;  // an empty number sorts as 0
    if (auto n = CellNumber(t)) {
      c.number = *n;
      return c;
    }
  } else if (key.kind == TSortKey::Date) {
    int y, m, d;
    if (ParseShortDate(value, y, m, d)) {
      // YYYYMMDD as a number makes numeric order the calendar order: 31.12.2015 gives 20151231,
      // which is below 20160101 from 1.1.2016.
      c.number = y * 10000.0 + m * 100 + d;
      return c;
    }
  }
  // Values that fail to parse, and every value of a text key, compare as text in rank 1, which the
  // rank check in Compare puts after all rank 0 values.
  c.rank = 1;
  c.text = value;
  return c;
}

int Compare(const Comparable& a, const Comparable& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == 0) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  return CompareText(a.text, b.text);
}

}  // namespace

std::vector<TSortKey> ParseSortBy(std::string_view sortby) {
  std::vector<TSortKey> keys;
  for (std::string_view part : SplitView(sortby, ',')) {
    part = TrimView(part);
    if (part.empty()) continue;
    // Words are split on single spaces, so the first word is the key, the second the type and the
    // third the direction.
    std::vector<std::string_view> words = SplitView(part, ' ');
    TSortKey key;
    key.key = std::string(words[0]);
    if (words.size() > 1) key.kind = KindOf(words[1]);
    // Only "asc" keeps a key ascending; any other third word makes it descending, and a missing
    // third word leaves the ascending default.
    if (words.size() > 2) key.descending = !SameText(words[2], "asc");
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<size_t> SortOrder(const std::vector<TSortKey>& keys, const std::vector<TSortItem>& items) {
  std::vector<std::vector<Comparable>> prepared(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t k = 0; k < keys.size(); ++k)
      prepared[i].push_back(
          MakeComparable(keys[k], k < items[i].values.size() ? items[i].values[k] : std::string()));
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      int c = Compare(prepared[a][k], prepared[b][k]);
      if (c != 0) return keys[k].descending ? c > 0 : c < 0;
    }
    // std::sort is not stable, so ties are broken here by the old number and then by the index;
    // this keeps the result fixed for equal keys.
    if (items[a].oldNumber != items[b].oldNumber) return items[a].oldNumber < items[b].oldNumber;
    return a < b;
  });
  return order;
}

bool ColumnSortKey(std::string_view command, int colId, TSortKey& key) {
  static const struct {
    const char* command;
    TSortKey::Kind kind;
    bool descending;
  } kCommands[] = {
      {"sort_col_num", TSortKey::Number, false}, {"sort_col_num_desc", TSortKey::Number, true},
      {"sort_col_alf", TSortKey::Text, false},   {"sort_col_alf_desc", TSortKey::Text, true},
      {"sort_col_dat", TSortKey::Date, false},   {"sort_col_dat_desc", TSortKey::Date, true},
  };
  for (const auto& c : kCommands) {
    if (command == c.command) {
      key = {std::to_string(colId), c.kind, c.descending};
      return true;
    }
  }
  return false;
}

}  // namespace vexa
