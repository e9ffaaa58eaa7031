#pragma once
// The clipboard documents of a grid selection, as data. The Qt layer puts
// them on the clipboard under their format names; the picture format is
// drawn by the print painter there.

#include <string>
#include <string_view>
#include <vector>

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

// Pasted text as rows of fields: lines at LF (a CR before it dropped),
// fields at TAB. A final line break (and the single space a report grid's
// own copy puts after it) ends the text instead of adding an empty row.
std::vector<std::vector<std::string>> SplitClipboardText(std::string_view text);

}  // namespace vexa
