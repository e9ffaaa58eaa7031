/*
 * Loads a grid template from parsed XML events and writes a region of a grid back out in the same
 * format. The reader is driven callback by callback. OnRoot must come first, because it fixes the
 * target region, the load stamp, the file resolution and the style list that the later OnStyle,
 * OnCol, OnRow and OnCell calls depend on. OnCellText fills the range opened by the last OnCell,
 * and option bits choose which parts are loaded. WriteTemplate picks the rows to keep, numbers the
 * styles the chosen cells use, and emits root, styles, cols, rows, cells and zones in that order.
 */
#include "editor/model/fast_template.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "base/numbers.h"
#include "editor/model/template_tag.h"

namespace vexa {

namespace {

// Templates larger than this are refused rather than allocated: no form has
// more columns or rows than a spreadsheet sheet.
constexpr int64_t kMaxTemplateCols = 16384;
constexpr int64_t kMaxTemplateRows = 1048576;

// A missing attribute gives fallback; a present one is passed to ParseIntDef with the same
// fallback.
int IntAttr(const XmlAttributes& attrs, std::string_view name, int fallback) {
  for (const auto& a : attrs.items) {
    if (a.name == name) return ParseIntDef(a.value, fallback);
  }
  return fallback;
}

}  // namespace

// ---------------------------------------------------------------- reading

TFastTemplateReader::TFastTemplateReader(TFastGrid& grid, TGridCell target, unsigned options)
    : grid_(grid), options_(options), file_ppi_(grid.PixelsPerInch()), target_(target) {}

// Converts a length from the file's resolution to the grid's. A 24-pixel row saved at 96 ppi
// becomes 36 on a 144 ppi grid; before OnRoot sets file_ppi_, the conversion leaves values
// unchanged.
int TFastTemplateReader::Scale(int value) const { return MulDiv(value, grid_.PixelsPerInch(), file_ppi_); }

// Callers pass the grid index minus one, so the message shows a zero-based position.
void TFastTemplateReader::IndexError(int index) const {
  throw ETemplateError("Индекс списка вне границ (" + std::to_string(index) + ")");
}

void TFastTemplateReader::OnRoot(const XmlAttributes& attrs) {
  grid_.SetVersion(IntAttr(attrs, "version", 1));
  stamp_ = grid_.NextLoadStamp();

  // Missing bounds default to the whole current grid.
  const int64_t fromCol = IntAttr(attrs, "from_col", 1), toCol = IntAttr(attrs, "to_col", grid_.MaxCol());
  const int64_t fromRow = IntAttr(attrs, "from_row", 1), toRow = IntAttr(attrs, "to_row", grid_.MaxRow());
  // A target of (0,0) puts the template at the grid origin and later resizes the grid to it. A
  // negative coordinate keeps the template's own from_col or from_row, and any other value says
  // where the template's first column or row goes.
  const bool atOrigin = target_.col == 0 && target_.row == 0;
  const int64_t left = atOrigin ? 1 : (target_.col < 0 ? fromCol : target_.col);
  const int64_t top = atOrigin ? 1 : (target_.row < 0 ? fromRow : target_.row);
  // The template's extent is kept: from_col 3 and to_col 7 placed at column 10 give right 14.
  const int64_t right = toCol + left - fromCol, bottom = toRow + top - fromRow;
  // The limits are checked in 64 bits before narrowing to int, so an oversized or very negative
  // region throws instead of wrapping.
  if (right > kMaxTemplateCols || bottom > kMaxTemplateRows || left < INT_MIN / 2 || top < INT_MIN / 2 ||
      right < INT_MIN / 2 || bottom < INT_MIN / 2)
    throw ETemplateError("Размер шаблона превышает допустимый");
  region_ = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
  // With no option bits, only the region and the stamp are set before StopReading is thrown.
  if (options_ == 0) throw StopReading{};

  file_ppi_ = IntAttr(attrs, "pixels_per_inch", grid_.PixelsPerInch());
  // A zero or negative resolution falls back to the grid's, so Scale always has a positive
  // divisor.
  if (file_ppi_ <= 0) file_ppi_ = grid_.PixelsPerInch();
  int pageWidth = grid_.PageWidth(), pageHeight = grid_.PageHeight();
  // Page size is taken from the file only under these options; a missing page_width then gives 0.
  if (options_ & loWidths) {
    pageWidth = Scale(IntAttr(attrs, "page_width", 0));
    grid_.SetDefaultColWidth(Scale(IntAttr(attrs, "col_width", 64)));
  }
  if (options_ & loHeights) {
    pageHeight = Scale(IntAttr(attrs, "page_height", 0));
    grid_.SetDefaultRowHeight(Scale(IntAttr(attrs, "row_height", 24)));
  }
  grid_.SetPageSize(pageWidth, pageHeight);

  // At the origin, the grid is resized to exactly the template, possibly shrinking it. Elsewhere,
  // the grid only grows to hold the region.
  if (atOrigin) {
    grid_.SetSize(static_cast<int>(std::max<int64_t>(0, toCol - fromCol + 1)),
                  static_cast<int>(std::max<int64_t>(0, toRow - fromRow + 1)));
  } else {
    grid_.SetSize(std::max(grid_.MaxCol(), region_.right), std::max(grid_.MaxRow(), region_.bottom));
  }
  // Style number 0 is the grid's default style. OnStyle appends in arrival order and ignores its
  // number argument, so cells index this list by position.
  styles_.assign(1, &grid_.DefaultStyle());
}

void TFastTemplateReader::OnStyle(int /*number*/, const XmlAttributes& attrs) {
  // Without cells or styles no cell refers to a style: the numbers go unused.
  if ((options_ & (loCells | loStyles)) != (loCells | loStyles)) return;
  auto style = grid_.NewStyle();
  style->ReadAttributes(attrs);
  styles_.push_back(grid_.FindOrAddStyle(std::move(style)));
}

void TFastTemplateReader::OnCol(int id, const XmlAttributes& attrs) {
  if (!(options_ & loColAttributes)) return;
  // Ids are 1-based relative to the region: id 1 is region_.left. An id outside the region or the
  // grid throws.
  const int64_t index = static_cast<int64_t>(id) + region_.left - 1;
  if (index < std::max(1, region_.left) || index > region_.right || index > grid_.MaxCol())
    IndexError(static_cast<int>(index - 1));
  TFastCol& col = grid_.Col(static_cast<int>(index));
  if (options_ & loWidths) col.width = std::max(0, Scale(IntAttr(attrs, "width", 0)));
  // Visibility is reset by every col tag, and a missing visible attribute means visible.
  col.visible = IntAttr(attrs, "visible", 1) == 1;
}

void TFastTemplateReader::OnRow(int id, const XmlAttributes& attrs) {
  if (!(options_ & loRowAttributes)) return;
  const int64_t index = static_cast<int64_t>(id) + region_.top - 1;
  if (index < std::max(1, region_.top) || index > region_.bottom || index > grid_.MaxRow())
    IndexError(static_cast<int>(index - 1));
  const int r = static_cast<int>(index);
  TFastRow& row = grid_.Row(r);
  if (options_ & loHeights) row.height = std::max(0, Scale(IntAttr(attrs, "height", 0)));
  const int pageBreak = IntAttr(attrs, "page_break", 0);
  // Only 1 and 2 set a break; other values, including 0, leave the row's existing break.
  if (pageBreak == 1) row.page_break = pbManual;
  else if (pageBreak == 2) row.page_break = pbManualSection;
  row.ReadAttributes(attrs, (options_ & loReportAttributes) != 0);
  // The header level is clamped to the allowed range before it reaches the header index.
  row.header_level = std::clamp(row.header_level, TFastHeaders::kMinLevel, TFastHeaders::kMaxLevel);
  grid_.row_headers_.SetLevel(r, row.header_level);
}

void TFastTemplateReader::OnCell(const TTemplateCell& cell, const XmlAttributes& attrs) {
  // Cleared first so that text following a skipped cell is dropped by OnCellText.
  cell_ = nullptr;
  if (!(options_ & loCells)) return;
  int styleIndex = cell.style;
  const int64_t col = static_cast<int64_t>(cell.col) + region_.left - 1;
  const int64_t row = static_cast<int64_t>(cell.row) + region_.top - 1;
  if (col < std::max(1, region_.left) || col > region_.right || col > grid_.MaxCol())
    IndexError(static_cast<int>(col - 1));
  if (row < std::max(1, region_.top) || row > region_.bottom || row > grid_.MaxRow())
    IndexError(static_cast<int>(row - 1));
  const int c = static_cast<int>(col), r = static_cast<int>(row);
  // If this position already holds a range written by this same load, the cell is skipped and the
  // earlier range is kept.
  if (TFastRange* existing = grid_.RangeAt(c, r, true); existing && existing->stamp == stamp_) return;
  // Without loStyles, every cell gets the default style. With it, a number outside the list read
  // so far throws.
  if (!(options_ & loStyles)) styleIndex = 0;
  else if (styleIndex < 0 || styleIndex >= static_cast<int>(styles_.size())) IndexError(styleIndex);
  // Spans are clamped to at least 1, and the rectangle is then cut at the grid edge: colspan 5 at
  // column 30 of a 32-column grid ends at 32.
  const int64_t colspan = std::clamp<int64_t>(cell.colspan, 1, kMaxTemplateCols);
  const int64_t rowspan = std::clamp<int64_t>(cell.rowspan, 1, kMaxTemplateRows);
  const TGridRect rect{c, r, static_cast<int>(std::min<int64_t>(col + colspan - 1, grid_.MaxCol())),
                       static_cast<int>(std::min<int64_t>(row + rowspan - 1, grid_.MaxRow()))};
  TFastRange* range = grid_.EnsureRange(rect);
  // When no range is given back, the cell and its text are skipped.
  if (!range) return;
  range->stamp = stamp_;
  range->style_ = styles_[styleIndex];
  range->level = cell.level;
  // A view_level that does not parse falls back to level.
  range->view_level = cell.viewLevel ? ParseIntDef(*cell.viewLevel, cell.level) : cell.level;
  if (options_ & loReportAttributes) range->ReadReportAttributes(attrs);
  // Cleared so that a cell tag without text leaves the range empty rather than keeping its old
  // text.
  range->text.clear();
  cell_ = range;
}

void TFastTemplateReader::OnCellText(const std::string& text) {
  if (cell_) cell_->text = text;
}

// Level extents are recomputed once per row after all cells are in, covering only the region's
// rows inside the grid.
void TFastTemplateReader::OnEndCells() {
  cell_ = nullptr;
  for (int r = std::max(1, region_.top); r <= std::min(region_.bottom, grid_.MaxRow()); ++r)
    grid_.RecomputeLevelExtent(r);
}

// Zones are added in grid coordinates, without offsetting by the region.
void TFastTemplateReader::AfterCellsStart(const std::string& name, const XmlAttributes& attrs) {
  if (name != "zone") return;
  grid_.AddZone({IntAttr(attrs, "left", 0), IntAttr(attrs, "top", 0), IntAttr(attrs, "right", 0),
                 IntAttr(attrs, "bottom", 0)});
}

// ---------------------------------------------------------------- writing

void TFastRow::WriteAttributes(TTemplateTag& tag) const {
  // Only non-default values are written; these are the same defaults ReadAttributes falls back to.
  if (visible != "1") tag.Attr("visible", visible);
  if (print != 1) tag.Attr("print", print);
  if (header_level != 0) tag.Attr("headers", header_level);
}

// Every field is reset, so an attribute not present returns to its default. reportAttributes is
// not used.
void TFastRow::ReadAttributes(const XmlAttributes& attrs, bool /*reportAttributes*/) {
  visible = attrs.Get("visible", "1");
  print = IntAttr(attrs, "print", 1);
  header_level = IntAttr(attrs, "headers", 0);
}

namespace {

// One range to write, with its output row number and its index in the local style list.
struct CellToWrite {
  const TFastRange* range;
  int row;  // relative, after leaving out skipped rows
  int style;
};

}  // namespace

// rect is normalized and clipped to the grid. Only a write of the whole grid also gets the grid's
// extras.
void WriteTemplate(const TFastGrid& grid, const TGridRect& rect, bool snapshot, std::string& out) {
  TGridRect r = rect.Normalized();
  r = {std::max(1, r.left), std::max(1, r.top), std::min(r.right, grid.MaxCol()), std::min(r.bottom, grid.MaxRow())};
  const bool whole = r == grid.WholeGrid();

  std::vector<int> rows;  // grid rows written, in order
  for (int row = r.top; row <= r.bottom; ++row) {
    // Outside a snapshot, rows that do not belong to the template are left out and later rows move
    // up.
    if (snapshot || grid.Row(row).BelongsToTemplate()) rows.push_back(row);
  }
  const int skipped = (r.bottom - r.top + 1) - static_cast<int>(rows.size());

  // Number the styles in order of first use, entry 0 being a fresh default.
  std::vector<std::unique_ptr<TFastStyle>> local;
  // Entry 0 is never written as a style; every written style is expressed as differences from it.
  local.push_back(grid.NewStyle());
  std::unordered_map<const TFastStyle*, int> position;
  std::vector<CellToWrite> cells;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<const TFastRange*> anchored;
    for (const TFastRange* q : grid.Row(rows[i]).ranges) {
      // Only ranges anchored on this row and lying wholly within the columns are written, so a
      // range crossing the left or right edge is left out.
      if (q->rect.top == rows[i] && q->rect.left >= r.left && q->rect.right <= r.right) anchored.push_back(q);
    }
    std::sort(anchored.begin(), anchored.end(),
              [](const TFastRange* a, const TFastRange* b) { return a->rect.left < b->rect.left; });
    for (const TFastRange* q : anchored) {
      const TFastStyle* s = &q->Style();
      // A pointer seen before reuses its number. Otherwise an equal style is searched for, newest
      // first, and only a new kind of style is cloned. Equal table entries therefore share one
      // number, and a style equal to the fresh default gets 0.
      auto found = position.find(s);
      int pos;
      if (found != position.end()) {
        pos = found->second;
      } else {
        pos = -1;
        for (size_t k = local.size(); k-- > 0;) {
          if (local[k]->Equals(*s)) {
            pos = static_cast<int>(k);
            break;
          }
        }
        if (pos < 0) {
          local.push_back(s->Clone());
          pos = static_cast<int>(local.size()) - 1;
        }
        position.emplace(s, pos);
      }
      // Output rows are 1-based positions in rows: if rows 3 and 4 of 1..5 are skipped, grid row 5
      // is written as row 3.
      cells.push_back({q, static_cast<int>(i) + 1, pos});
    }
  }

  const int ppi = grid.PixelsPerInch();
  // At 96 ppi these give 680 and 1047.
  int printWidth = MulDiv(180, ppi * 10, 254), printHeight = MulDiv(277, ppi * 10, 254);
  if (grid.Landscape()) std::swap(printWidth, printHeight);

  out += "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
  {
    TTemplateTag root(out, "fastgrid");
    root.Attr("id", grid.GridId());
    root.Attr("from_col", r.left);
    root.Attr("to_col", r.right);
    root.Attr("from_row", r.top);
    // to_row is reduced by the skipped rows so the written span matches the renumbered rows.
    root.Attr("to_row", r.bottom - skipped);
    root.Attr("row_height", grid.DefaultRowHeight());
    root.Attr("col_width", grid.DefaultColWidth());
    root.Attr("pixels_per_inch", ppi);
    root.Attr("page_width", grid.PageWidth());
    root.Attr("page_height", grid.PageHeight());
    root.Attr("version", grid.Version());
    root.Attr("print_width", printWidth);
    root.Attr("print_height", printHeight);
    // The root tag is left open here and closed by the end tag appended last.
    root.Open();
  }

  out += "<styles>\r\n";
  for (size_t k = 1; k < local.size(); ++k) {
    TTemplateTag tag(out, "style");
    tag.Attr("id", static_cast<int64_t>(k));
    local[k]->WriteAttributes(tag, *local[0]);
    tag.Close();
  }
  out += "</styles>\r\n<cols>\r\n";
  std::string line;
  for (int c = r.left; c <= r.right; ++c) {
    const TFastCol& col = grid.Col(c);
    // A visible column of width 0 carries nothing to write, so it is omitted.
    if (col.width == 0 && col.visible) continue;
    TTemplateTag tag(out, "col");
    tag.Attr("id", c - r.left + 1);
    if (col.width != 0) tag.Attr("width", col.width);
    if (!col.visible) tag.Attr("visible", 0);
    tag.Close();
  }
  out += "</cols>\r\n<rows>\r\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const TFastRow& row = grid.Row(rows[i]);
    line.clear();
    // Rows and cells are built in line and appended to out only when they carry attributes beyond
    // their position.
    TTemplateTag tag(line, "row");
    tag.Attr("id", static_cast<int64_t>(i) + 1);
    const size_t base = line.size();
    if (row.height != 0) tag.Attr("height", row.height);
    if (row.page_break == pbManual) tag.Attr("page_break", 1);
    else if (row.page_break == pbManualSection) tag.Attr("page_break", 2);
    row.WriteAttributes(tag);
    // A row with nothing past its id is dropped; the reader then leaves that row as it is.
    if (line.size() == base) continue;
    tag.Close();
    out += line;
  }
  out += "</rows>\r\n<cells>\r\n";
  for (const CellToWrite& cw : cells) {
    const TFastRange& q = *cw.range;
    line.clear();
    TTemplateTag tag(line, "cell");
    tag.Attr("row", cw.row);
    tag.Attr("col", q.rect.left - r.left + 1);
    const size_t base = line.size();
    if (q.rect.Height() > 1) tag.Attr("rowspan", q.rect.Height());
    if (q.rect.Width() > 1) tag.Attr("colspan", q.rect.Width());
    if (cw.style != 0) tag.Attr("style", cw.style);
    if (q.level != 0) tag.Attr("level", q.level);
    if (q.view_level != q.level) tag.Attr("view_level", q.view_level);
    q.WriteReportAttributes(tag);
    const std::string text = q.TemplateText(snapshot);
    // A 1x1 cell with style 0, level 0, no report attributes and no text is not written.
    if (line.size() == base && text.empty()) continue;
    tag.CloseWithText(text);
    out += line;
  }
  out += "</cells>\r\n<zones>\r\n";
  // Zones are written in grid coordinates, not relative to r, as the reader expects.
  for (const TGridRect& z : grid.Zones()) {
    TTemplateTag tag(out, "zone");
    tag.Attr("left", z.left);
    tag.Attr("top", z.top);
    tag.Attr("right", z.right);
    tag.Attr("bottom", z.bottom);
    tag.Close();
  }
  out += "</zones>\r\n";
  if (whole) grid.WriteTemplateExtras(out);
  out += "</fastgrid>\r\n";
}

}  // namespace vexa
