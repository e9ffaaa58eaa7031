// What the grid shows in a cell and what the user's paste and Delete do to
// cells; report grids refine all three.
#include "editor/model/fast_clipboard.h"
#include "editor/model/fastgrids.h"
#include "editor/model/grid_guards.h"

namespace vexa {

TCellLook TFastGrid::CellLook(const TFastRange& range) const {
  TCellLook look;
  look.text = range.text;
  look.fill = range.Style().bg_color;
  if (range.level > 0) look.marks |= cmLevelDots;
  return look;
}

std::vector<std::vector<std::string>> SplitClipboardText(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  // Other programs end the text with a line break; a report grid's own copy
  // ends it with a line break and one space. Neither is a row of values.
  if (text.ends_with("\r\n ")) text.remove_suffix(1);
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (text.empty()) return lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string>& fields = lines.emplace_back();
    size_t f = 0;
    while (true) {
      size_t tab = line.find('\t', f);
      fields.emplace_back(line.substr(f, tab == std::string_view::npos ? std::string_view::npos : tab - f));
      if (tab == std::string_view::npos) break;
      f = tab + 1;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

bool TFastGrid::PasteText(TGridCell at, const std::string& text) {
  const auto lines = SplitClipboardText(text);
  if (lines.empty() || at.col < 1 || at.row < 1 || at.col > MaxCol() || at.row > MaxRow()) return false;
  TUpdateGuard update(*this);
  TUndoGroupGuard group(*this);
  bool pasted = false;
  for (size_t i = 0; i < lines.size() && at.row + static_cast<int>(i) <= MaxRow(); ++i) {
    const int row = at.row + static_cast<int>(i);
    for (size_t j = 0; j < lines[i].size() && at.col + static_cast<int>(j) <= MaxCol(); ++j) {
      const int col = at.col + static_cast<int>(j);
      TFastRange* range = RangeAt(col, row);
      // Cells covered by a merged range take nothing: its anchor holds the value.
      if (range && (range->rect.left != col || range->rect.top != row)) continue;
      if (!range) {
        if (lines[i][j].empty()) continue;
        RecordSnapshot("RC", {col, row, col, row});
        TUndoSuspension quiet(*this);
        range = EnsureRange({col, row, col, row});
      }
      SetText(range, lines[i][j]);
      pasted = true;
    }
  }
  return pasted;
}

void TFastGrid::ClearContent(const TGridRect& rect) { ClearRect(rect); }

}  // namespace vexa
