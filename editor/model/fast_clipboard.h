#pragma once
// The clipboard documents of a grid selection, as data. The Qt layer puts
// them on the clipboard under their format names; the picture format is
// drawn by the print painter there.

#include <string>

#include "editor/model/fastgrids.h"

namespace vexa {

inline constexpr const char* kFastGridXmlFormat = "FAST GRID XML";
inline constexpr const char* kHtmlClipboardFormat = "HTML Format";

// "FAST GRID XML": the template of the rectangle in snapshot mode
// (Windows-1251 bytes).
std::string ClipboardTemplate(const TFastGrid& grid, const TGridRect& rect);

// Plain text: each range's clipboard value at its anchor, TAB between
// columns, CR LF between rows; covered cells are empty fields.
std::string ClipboardText(const TFastGrid& grid, const TGridRect& rect);

// "HTML Format": the header with its offsets, then the table as UTF-8 HTML,
// then CR LF. EndFragment is the byte length of the whole document.
std::string ClipboardHtml(const TFastGrid& grid, const TGridRect& rect);

// The HTML table alone (what follows the header).
std::string ClipboardHtmlTable(const TFastGrid& grid, const TGridRect& rect);

}  // namespace vexa
