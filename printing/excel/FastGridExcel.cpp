#include "printing/excel/FastGridExcel.h"

#include <algorithm>
#include <unordered_map>

#include "base/numbers.h"
#include "base/utf8.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "printing/excel/biff8_writer.h"
#include "printing/excel/excel_number_formats.h"
#include "printing/excel/xlsx_writer.h"

namespace vexa {
namespace {

// Windows' usual values of the system colours (index = the low byte of the
// colour), 0xRRGGBB.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

uint32_t BgrToRgb(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The palette position of an 0xRRGGBB value, or 0.
uint8_t PositionOfRgb(uint32_t rgb) {
  const auto& palette = TExcelBook::Palette();
  for (int i = 55; i >= 0; --i) {
    if (palette[i] == rgb) return static_cast<uint8_t>(i);
  }
  return 0;
}

bool IsNumberCellType(int type) {
  switch (type) {
    case ctInteger: case ctFloat1: case ctFloat2: case ctFloat4: case ctFloat6: case ctFloat3: return true;
    default: return false;
  }
}

uint16_t NumberFormatOf(const TFastStyle& style) {
  const auto* rep = dynamic_cast<const TFastRepStyle*>(&style);
  if (!rep) return kGeneralFormat;
  if (uint16_t index = LookupNumberFormat(rep->EffectiveFormat())) return index;
  switch (rep->type) {
    case ctInteger: case ctLineNo: return kIntegerFormat;
    case ctFloat1: case ctFloat2: case ctLabelInteger: case ctFloat4: return kTextFormat;
    default: return kGeneralFormat;
  }
}

uint8_t ExcelHAlign(uint8_t halign) {
  switch (halign) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
  }
}

uint8_t ExcelVAlign(uint8_t valign) {
  switch (valign) {
    case 2: return 2;
    case 3: return 1;
    default: return 0;
  }
}

// CR becomes LF, then every pair of LFs (from the left, not overlapping)
// one LF: CR LF line ends end up as single LFs.
std::string ExcelLineEnds(std::string_view text) {
  if (text.find('\r') == std::string_view::npos && text.find("\n\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string lf(text);
  std::replace(lf.begin(), lf.end(), '\r', '\n');
  return ReplaceAll(lf, "\n\n", "\n");
}

// One export call's walk over a grid.
class TSheetWalk {
 public:
  TSheetWalk(TExcelBook& book, TExcelSheet& sheet, const TFastGrid& grid, bool colours)
      : book_(book), sheet_(sheet), grid_(grid), rep_(dynamic_cast<const TFastRepGrid*>(&grid)), colours_(colours) {}

  void Run() {
    sheet_.ppi = grid_.PixelsPerInch();
    sheet_.defaultColWidth = grid_.DefaultColWidth();
    sheet_.defaultRowHeight = grid_.DefaultRowHeight();
    if (grid_.MaxCol() > 16384) throw EExcelError("Лист шире 16384 столбцов не помещается в книгу Excel");
    sheet_.colCount = static_cast<uint32_t>(grid_.MaxCol());
    for (int c = 1; c <= grid_.MaxCol(); ++c) {
      const bool visible = grid_.Col(c).visible;
      const int width = visible ? grid_.ColWidth(c) : 0;
      if (visible && width == grid_.DefaultColWidth()) continue;
      sheet_.cols.push_back({static_cast<uint32_t>(c - 1), !visible, width});
    }
    sheet_.rows.reserve(static_cast<size_t>(grid_.MaxRow()));
    // A hidden row keeps its own height beside the hidden mark: a height of
    // 0 is one that readers refuse, and the mark alone hides the row.
    for (int r = 1; r <= grid_.MaxRow(); ++r) {
      const bool shown = grid_.IsRowShown(r);
      const int own = grid_.Row(r).height > 0 ? grid_.Row(r).height : grid_.DefaultRowHeight();
      sheet_.rows.push_back({!shown, shown ? grid_.RowHeight(r) : own});
    }
    // The cells are counted first so that their list is allocated once: a
    // growing list would hold up to twice the sheet's cells for a while.
    size_t expected = 0;
    grid_.ForEachRange([&](TFastRange& range) { expected += OutlineCells(range.rect); });
    sheet_.cells.reserve(expected);
    grid_.ForEachRange([&](TFastRange& range) { AddRange(range); });
    SortCells();
  }

 private:
  // The anchor and, for a merged block, the other cells of its outline
  // (the bottom-right corner counted twice, as it is written twice).
  static size_t OutlineCells(const TGridRect& r) {
    const size_t w = static_cast<size_t>(r.Width()), h = static_cast<size_t>(r.Height());
    return 1 + (w - 1) * (h > 1 ? 2 : 1) + (h - 1) * (w > 1 ? 2 : 1);
  }

  // The book format of a range's style: styles equal to one seen before in
  // this sheet share its format. Table entries are compared by address
  // first, so the field comparison runs once per distinct entry.
  uint16_t FormatOf(const TFastStyle& style) {
    auto cached = by_address_.find(&style);
    if (cached != by_address_.end()) return cached->second;
    uint16_t format = 0;
    bool found = false;
    for (size_t i = styles_.size(); i-- > 0;) {
      if (styles_[i]->Equals(style)) {
        format = formats_[i];
        found = true;
        break;
      }
    }
    if (!found) {
      format = book_.AddFormat(ExcelCellFormat(style, colours_));
      sheet_.formats.push_back(format);
      styles_.push_back(&style);
      formats_.push_back(format);
    }
    by_address_.emplace(&style, format);
    return format;
  }

  void AddRange(const TFastRange& range) {
    const TGridRect& r = range.rect;
    const uint16_t format = FormatOf(range.Style());
    const auto left = static_cast<uint16_t>(r.left - 1), right = static_cast<uint16_t>(r.right - 1);
    const auto top = static_cast<uint32_t>(r.top - 1), bottom = static_cast<uint32_t>(r.bottom - 1);
    AddAnchor(range, top, left, format);
    // The outline of a merged block gets cells of the same format so that
    // its borders show; inner cells stay empty.
    for (uint16_t x = left + 1; x <= right && r.left < r.right; ++x) {
      Blank(top, x, format);
      if (top != bottom) Blank(bottom, x, format);
    }
    for (uint32_t y = top + 1; y <= bottom && r.top < r.bottom; ++y) {
      Blank(y, left, format);
      if (left != right) Blank(y, right, format);
    }
    if (r.left < r.right || r.top < r.bottom) sheet_.merged.push_back({left, top, right, bottom});
  }

  void AddAnchor(const TFastRange& range, uint32_t row, uint16_t col, uint16_t format) {
    const auto* cell = rep_ ? dynamic_cast<const TFastRepRange*>(&range) : nullptr;
    if (cell && IsNumberCellType(cell->CellType())) {
      const std::string stored = rep_->StoredValue(*cell);
      if (TrimView(stored).empty()) {
        sheet_.cells.push_back(TExcelCell::Number(row, col, format, 0));
        return;
      }
      if (std::optional<double> number = ParseDecimal(stored)) {
        sheet_.cells.push_back(TExcelCell::Number(row, col, format, *number));
        return;
      }
      // A value that is no number stays what the cell shows: writing 0 would
      // silently replace what the user typed.
    }
    const std::string text = FitCellText(ExcelLineEnds(cell ? rep_->DisplayText(*cell) : range.text));
    if (text.empty()) {
      Blank(row, col, format);
    } else {
      sheet_.cells.push_back(TExcelCell::Text(row, col, format, book_.AddString(text)));
    }
  }

  void Blank(uint32_t row, uint16_t col, uint16_t format) { sheet_.cells.push_back(TExcelCell::Blank(row, col, format)); }

  // Row by row, column by column; of two writes to one cell the later wins.
  void SortCells() {
    auto& cells = sheet_.cells;
    auto before = [](const TExcelCell& a, const TExcelCell& b) {
      return a.Row() != b.Row() ? a.Row() < b.Row() : a.Col() < b.Col();
    };
    if (!std::is_sorted(cells.begin(), cells.end(), before)) std::stable_sort(cells.begin(), cells.end(), before);
    size_t kept = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i + 1 < cells.size() && !before(cells[i], cells[i + 1])) continue;
      cells[kept++] = cells[i];
    }
    cells.resize(kept);
  }

  TExcelBook& book_;
  TExcelSheet& sheet_;
  const TFastGrid& grid_;
  const TFastRepGrid* rep_;
  bool colours_;
  std::vector<const TFastStyle*> styles_;  // distinct styles of the sheet
  std::vector<uint16_t> formats_;          // their formats
  std::unordered_map<const TFastStyle*, uint16_t> by_address_;
};

bool EndsWithXlsx(const std::string& path) { return EndsWithText(path, ".xlsx"); }

}  // namespace

uint32_t GridColorToRgb(int32_t gridColor) {
  const auto c = static_cast<uint32_t>(gridColor);
  if (c & 0x80000000u) {
    const uint32_t index = c & 0xFF;
    return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  }
  return BgrToRgb(c & 0xFFFFFF);
}

uint8_t PalettePosition(int32_t gridColor) {
  // A system colour or the "no colour" mark matches no palette entry.
  if (gridColor < 0 || (gridColor & 0xFF000000) != 0) return 0;
  return PositionOfRgb(BgrToRgb(static_cast<uint32_t>(gridColor)));
}

TExcelCellFormat ExcelCellFormat(const TFastStyle& style, bool colours) {
  TExcelCellFormat f;
  f.numberFormat = NumberFormatOf(style);
  f.halign = ExcelHAlign(style.halign);
  f.valign = ExcelVAlign(style.valign);
  f.wrap = style.wordwrap;
  f.indent = static_cast<uint8_t>(std::clamp(style.span[edLeft] / 10, 0, 15));
  f.rotation = style.vertical ? 90 : 0;
  if (colours && style.bg_color != clDefault) {
    const uint8_t position = PositionOfRgb(GridColorToRgb(style.bg_color));
    f.fill = position == 0 ? 1 : position;
  }
  for (int e = 0; e < 4; ++e) {
    // Kinds above 13 draw nothing in the grid; the file format has no such
    // line either.
    f.border[e] = style.border[e] <= 13 ? style.border[e] : 0;
    f.borderColor[e] = PalettePosition(style.border_color[e]);
  }
  f.font.name = style.font.name;
  f.font.color = PositionOfRgb(GridColorToRgb(style.font.color));
  f.font.style = style.font.style;
  f.font.charset = style.font.charset;
  f.font.size = style.font.size;
  return f;
}

TExcelSheet& AddGridSheet(TExcelBook& book, const TFastGrid& grid, std::string_view sheetName, bool colours) {
  const size_t formatsBefore = book.Formats().size();
  TExcelSheet& sheet = book.AddSheet(sheetName);
  try {
    TSheetWalk(book, sheet, grid, colours).Run();
  } catch (...) {
    book.Sheets().pop_back();
    book.DropFormatsFrom(formatsBefore);
    throw;
  }
  return sheet;
}

void WriteExcelWorkbook(const TExcelBook& book, const std::string& path, TExcelFileFormat format) {
  if (format == TExcelFileFormat::ByExtension) {
    format = EndsWithXlsx(path) ? TExcelFileFormat::Xlsx : TExcelFileFormat::Xls;
  }
  if (format == TExcelFileFormat::Xlsx) {
    WriteXlsxWorkbook(book, path);
  } else {
    WriteXlsWorkbook(book, path);
  }
}

void TFastGridExcel::ExportGrid(const std::string& fileName, const std::string& sheetName, const TFastGrid* grid,
                                bool finish, bool colours) {
  if (!grid) grid = Grid;
  if (!grid) throw EExcelError("Не задана таблица для экспорта в Excel");
  try {
    if (!book_) book_ = std::make_unique<TExcelBook>();
    AddGridSheet(*book_, *grid, sheetName, colours);
    if (!finish) return;
    WriteExcelWorkbook(*book_, fileName, Format);
  } catch (...) {
    if (finish) book_.reset();
    throw;
  }
  book_.reset();
}

}  // namespace vexa
