#pragma once
// Sorting of list lines and clones by their key cells. `sortby` is a
// ","-separated list of keys "KEY TYPE DIRECTION" (single spaces): KEY a
// column id (lists) or a parameter name (clones); TYPE "num", "str", "date",
// "float", "float2", "float3", "float4" or "float6" (without regard to case;
// anything else sorts as text); DIRECTION "asc" (the default) or anything
// else for descending. Pure functions; safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct TSortKey {
  enum Kind { Text, Number, Date };
  std::string key;
  Kind kind = Text;
  bool descending = false;
};

std::vector<TSortKey> ParseSortBy(std::string_view sortby);

// One line (or clone) to sort: the stored values of its key cells in key
// order, and its current number.
struct TSortItem {
  std::vector<std::string> values;
  int oldNumber = 0;
};

// The new order as indexes into `items`. Keys compare in order, each
// ascending or descending; text without regard to case; numbers by value
// (text that is not a number after all numbers, as text); dates DD.MM.YYYY
// by calendar (other text after them). Equal keys keep the old numbers'
// order, so sorting is stable.
std::vector<size_t> SortOrder(const std::vector<TSortKey>& keys, const std::vector<TSortItem>& items);

// The keys of the column sort commands ("sort_col_num", "sort_col_num_desc",
// "sort_col_alf", "sort_col_alf_desc", "sort_col_dat", "sort_col_dat_desc")
// for a column; false for any other command.
bool ColumnSortKey(std::string_view command, int colId, TSortKey& key);

}  // namespace vexa
