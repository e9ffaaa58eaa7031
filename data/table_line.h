#pragma once
// One line of a table: its cells by column number. Shared by in-memory
// tables and by the line a file-backed table holds decoded.

#include <string>
#include <vector>

#include "data/sparse_array.h"

namespace vexa {

using TLine = TSparseArray<std::string>;

// A cell holding a value, as handed out by walks over a line.
struct TCell {
  int col = 0;
  std::string value;
};

inline std::string LineValue(const TLine* line, int col) {
  const std::string* v = line ? line->Find(col) : nullptr;
  return v ? *v : std::string();
}

// Highest column with a slot (a cell set back to "" keeps it), 0 for none.
inline int LineColCount(const TLine* line) {
  return line && line->Highest() > 0 ? line->Highest() : 0;
}

// The cells holding non-empty values, ascending.
inline std::vector<TCell> LineCells(const TLine* line) {
  std::vector<TCell> cells;
  if (!line) return cells;
  line->ForEach([&](int col, const std::string& v) {
    if (!v.empty()) cells.push_back({col, v});
  });
  return cells;
}

}  // namespace vexa
