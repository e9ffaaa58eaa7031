/*
 * Writes a TExcelBook as .xlsx through libxlsxwriter into a TExcelTarget's temporary file.
 * WriteXlsxWorkbook checks each sheet against the row and column limits before any file exists,
 * then opens a workbook on the temporary path. TXlsxBuild turns every book format into an
 * lxw_format at the same index, then writes each sheet's column widths, row heights, merged areas
 * and cells. Closing the workbook writes the file, and only then does Commit replace the target.
 * Errors throw EExcelError, and the owning objects close the workbook and remove the temporary
 * file.
 */
#include "printing/excel/xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

#include "printing/excel/excel_number_formats.h"
#include "printing/excel/excel_output.h"

namespace vexa {
namespace {

struct TWorkbookClose {
  // A workbook closed here was abandoned after an error; what it writes goes
  // to the temporary file, which the target removes.
  void operator()(lxw_workbook* wb) const {
    // workbook_close writes whatever was built into the temporary path; its result is ignored
    // here.
    if (wb) workbook_close(wb);
  }
};

// libxlsxwriter reads 0 as "no colour"; black has its own value.
lxw_color_t LxwColor(uint8_t position) {
  // A position outside 0-55 reads palette entry 0.
  const uint32_t rgb = TExcelBook::Palette()[position < 56 ? position : 0];
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

uint8_t LxwHAlign(uint8_t halign) {
  switch (halign) {
    case 1: return LXW_ALIGN_LEFT;
    case 2: return LXW_ALIGN_CENTER;
    case 3: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_NONE;
  }
}

uint8_t LxwVAlign(uint8_t valign) {
  switch (valign) {
    case 1: return LXW_ALIGN_VERTICAL_CENTER;
    case 2: return LXW_ALIGN_VERTICAL_BOTTOM;
    default: return LXW_ALIGN_VERTICAL_TOP;
  }
}

lxw_format* AddLxwFormat(lxw_workbook* wb, const TExcelCellFormat& f) {
  lxw_format* format = workbook_add_format(wb);
  // Indices from 164 up are looked up in CustomNumberFormats and set by text; no match leaves the
  // format unset. Lower non-zero values are built-in indices, and 0 keeps the general format.
  if (f.numberFormat >= 164) {
    for (const TCustomNumberFormat& nf : CustomNumberFormats()) {
      if (nf.index == f.numberFormat) format_set_num_format(format, std::string(nf.text).c_str());
    }
  } else if (f.numberFormat != 0) {
    format_set_num_format_index(format, static_cast<uint8_t>(f.numberFormat));
  }
  format_set_align(format, LxwHAlign(f.halign));
  // The library's alignment values keep horizontal and vertical apart, so both calls share one
  // setter.
  format_set_align(format, LxwVAlign(f.valign));
  if (f.wrap) format_set_text_wrap(format);
  if (f.indent) format_set_indent(format, f.indent);
  if (f.rotation) format_set_rotation(format, f.rotation);
  if (f.fill != kNoFill) {
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, LxwColor(f.fill));
  }
  using SetStyle = void (*)(lxw_format*, uint8_t);
  using SetColor = void (*)(lxw_format*, lxw_color_t);
  // Edge e follows the order of f.border and f.borderColor: left, top, right, bottom.
  const SetStyle styles[4] = {format_set_left, format_set_top, format_set_right, format_set_bottom};
  const SetColor colors[4] = {format_set_left_color, format_set_top_color, format_set_right_color,
                              format_set_bottom_color};
  for (int e = 0; e < 4; ++e) {
    // An edge with style 0 gets neither a style nor a colour.
    if (f.border[e] == 0) continue;
    styles[e](format, f.border[e]);
    colors[e](format, LxwColor(f.borderColor[e]));
  }
  format_set_font_name(format, f.font.name.c_str());
  format_set_font_size(format, f.font.size);
  format_set_font_color(format, LxwColor(f.font.color));
  // Style bits: 1 bold, 2 italic, 4 single underline, 8 strikeout.
  if (f.font.style & 1) format_set_bold(format);
  if (f.font.style & 2) format_set_italic(format);
  if (f.font.style & 4) format_set_underline(format, LXW_UNDERLINE_SINGLE);
  if (f.font.style & 8) format_set_font_strikeout(format);
  format_set_font_charset(format, f.font.charset);
  return format;
}

uint32_t Pixels96(int pixels, int ppi) {
  // Rescales pixels to 96 ppi with rounding: 100 px at 120 ppi gives (9600 + 60) / 120 = 80. A ppi
  // of 0 or 96 keeps the value, and negative results become 0.
  const long px = ppi > 0 && ppi != 96 ? (static_cast<long>(pixels) * 96 + ppi / 2) / ppi : pixels;
  return static_cast<uint32_t>(std::max(0L, px));
}

class TXlsxBuild {
 public:
  TXlsxBuild(const TExcelBook& book, lxw_workbook* wb, const TExcelTarget& target)
      : book_(book), wb_(wb), target_(target) {}

  void Run() {
    // formats_[i] matches book format i, which is how a cell's Format() indexes it.
    formats_.reserve(book_.Formats().size());
    for (const TExcelCellFormat& f : book_.Formats()) formats_.push_back(AddLxwFormat(wb_, f));
    for (const TExcelSheet& sheet : book_.Sheets()) Sheet(sheet);
  }

 private:
  void Check(lxw_error err) const {
    if (err != LXW_NO_ERROR) throw EExcelError(target_.WriteError(lxw_strerror(err)));
  }

  void Sheet(const TExcelSheet& sheet) {
    lxw_worksheet* ws = workbook_add_worksheet(wb_, sheet.name.c_str());
    if (!ws) throw EExcelError(target_.WriteError("лист «" + sheet.name + "» не добавлен"));
    const int ppi = sheet.ppi;
    // Pixels become points: 20 px at 96 ppi gives 15 pt. LXW_FALSE leaves unused rows visible.
    worksheet_set_default_row(ws, sheet.defaultRowHeight * 72.0 / (ppi > 0 ? ppi : 96), LXW_FALSE);
    // Columns the walk left out have the default width; the library cannot
    // set a sheet default, so they are given it one range at a time.
    uint32_t next = 0;
    auto defaults = [&](uint32_t upTo) {
      // Fills the gap [next, upTo): with next 2 and a listed column 5, columns 2-4 get the default
      // width.
      if (next < upTo) {
        Check(worksheet_set_column_pixels(ws, static_cast<lxw_col_t>(next), static_cast<lxw_col_t>(upTo - 1),
                                          Pixels96(sheet.defaultColWidth, ppi), nullptr));
      }
    };
    for (const TExcelColInfo& col : sheet.cols) {
      defaults(col.col);
      lxw_row_col_options options{};
      options.hidden = col.hidden ? 1 : 0;
      Check(worksheet_set_column_pixels_opt(ws, static_cast<lxw_col_t>(col.col), static_cast<lxw_col_t>(col.col),
                                            Pixels96(col.width, ppi), nullptr, &options));
      // Listed columns are taken in ascending order; after column 5, next becomes 6.
      next = col.col + 1;
    }
    // Columns after the last listed one, up to colCount - 1, get the default width.
    defaults(sheet.colCount);
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      lxw_row_col_options options{};
      options.hidden = sheet.rows[r].hidden ? 1 : 0;
      // Every row of the sheet gets an explicit height at its 0-based index.
      Check(worksheet_set_row_pixels_opt(ws, static_cast<lxw_row_t>(r), Pixels96(sheet.rows[r].height, ppi), nullptr,
                                         &options));
    }
    // Merging fills the whole area; the cells written next take their
    // values and formats back.
    for (const TExcelRect& m : sheet.merged) {
      // The area takes the format of its anchor cell, or format 0 when no cell sits there.
      const uint16_t format = FormatAt(sheet, m.firstRow, m.firstCol);
      Check(worksheet_merge_range(ws, m.firstRow, static_cast<lxw_col_t>(m.firstCol), m.lastRow,
                                  static_cast<lxw_col_t>(m.lastCol), "", formats_[format]));
    }
    // Writing the cells after the merges puts the anchor's value over the empty string the merge
    // wrote.
    for (const TExcelCell& c : sheet.cells) {
      lxw_format* format = formats_[c.Format()];
      switch (c.Kind()) {
        case TExcelCellKind::Number: Check(worksheet_write_number(ws, c.Row(), c.Col(), c.NumberValue(), format)); break;
        case TExcelCellKind::Text:
          Check(worksheet_write_string(ws, c.Row(), c.Col(), std::string(book_.String(c.StringIndex())).c_str(), format));
          break;
        case TExcelCellKind::Blank: Check(worksheet_write_blank(ws, c.Row(), c.Col(), format)); break;
      }
    }
  }

  // The format of the cell at an anchor (cells are sorted).
  static uint16_t FormatAt(const TExcelSheet& sheet, uint32_t row, uint32_t col) {
    // The comparator orders by row, then column, matching the order sheet.cells is kept in.
    auto it = std::lower_bound(sheet.cells.begin(), sheet.cells.end(), std::pair(row, col),
                               [](const TExcelCell& c, const std::pair<uint32_t, uint32_t>& at) {
                                 return c.Row() != at.first ? c.Row() < at.first : c.Col() < at.second;
                               });
    return it != sheet.cells.end() && it->Row() == row && it->Col() == col ? it->Format() : 0;
  }

  const TExcelBook& book_;
  lxw_workbook* wb_;
  const TExcelTarget& target_;
  std::vector<lxw_format*> formats_;
};

}  // namespace

void WriteXlsxWorkbook(const TExcelBook& book, const std::string& path) {
  for (const TExcelSheet& s : book.Sheets()) {
    // The check runs before the target exists, so an oversized sheet leaves no temporary file.
    if (s.rows.size() > kXlsxMaxRows || s.colCount > kXlsxMaxCols) {
      throw EExcelError("Лист «" + s.name + "» не помещается в книгу Excel: допустимо не более 1048576 строк и 16384 столбцов");
    }
  }
  TExcelTarget target(path);
  lxw_workbook_options options{};
  // With constant memory off, the library holds the sheet until close, so rows and merges need not
  // arrive in order.
  options.constant_memory = LXW_FALSE;
  options.use_zip64 = LXW_FALSE;
  std::unique_ptr<lxw_workbook, TWorkbookClose> wb(workbook_new_opt(target.TempPath().c_str(), &options));
  if (!wb) throw EExcelError(target.WriteError("не удалось начать книгу"));
  TXlsxBuild(book, wb.get(), target).Run();
  // release() comes first so the deleter does not close the workbook again; close writes the file
  // and reports its error.
  const lxw_error err = workbook_close(wb.release());
  if (err != LXW_NO_ERROR) throw EExcelError(target.WriteError(lxw_strerror(err)));
  target.Commit();
}

}  // namespace vexa
