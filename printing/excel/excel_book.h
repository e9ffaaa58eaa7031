#pragma once
// The workbook an export collects before it is written: sheets with their
// column and row sizes, cells, merged areas, and the workbook's cell formats
// and shared strings. The grid walk (FastGridExcel.h) fills it; the .xls and
// .xlsx writers turn the same book into a file, so both formats show the
// same cells with the same look.
//
// Single-threaded; a book is filled by one export call at a time.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// An export that cannot be done (a sheet beyond the file format's limits, a
// file that cannot be written). The message is the text users see.
class EExcelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Palette positions: 0..55 index the workbook's 56 colours (Excel colour
// index = position + 8); kNoFill marks a cell without a fill of its own.
inline constexpr uint8_t kNoFill = 57;

struct TExcelFont {
  std::string name;      // face name
  uint8_t color = 0;     // palette position
  uint8_t style = 0;     // TFontStyleBits of the grid (bold, italic, underline, strike-out)
  uint8_t charset = 1;   // Windows character set number
  int size = 10;         // points

  bool operator==(const TExcelFont&) const = default;
};

// One cell format: what a distinct grid style of a sheet looks like in the
// workbook.
struct TExcelCellFormat {
  uint16_t numberFormat = 0;  // Excel format index: built-in, or 166..172
  uint8_t halign = 0;         // 0 general, 1 left, 2 centre, 3 right
  uint8_t valign = 0;         // 0 top, 1 centre, 2 bottom
  bool wrap = false;
  uint8_t indent = 0;         // 0..15
  uint8_t rotation = 0;       // degrees: 0 or 90
  uint8_t fill = kNoFill;     // palette position, or kNoFill
  std::array<uint8_t, 4> border{};       // line kinds (0..13), left, top, right, bottom
  std::array<uint8_t, 4> borderColor{};  // palette positions, same order
  TExcelFont font;

  bool operator==(const TExcelCellFormat&) const = default;
};

enum class TExcelCellKind : uint8_t { Blank = 0, Text = 1, Number = 2 };

// One written cell. 16 bytes: the kind shares the column's 16 bits (columns
// stay below 16,384 in every format we write), so a large sheet costs less
// memory than its file.
class TExcelCell {
 public:
  TExcelCell() = default;
  static TExcelCell Blank(uint32_t row, uint16_t col, uint16_t format) {
    return TExcelCell(row, col, format, TExcelCellKind::Blank, 0);
  }
  static TExcelCell Text(uint32_t row, uint16_t col, uint16_t format, uint32_t string) {
    TExcelCell c(row, col, format, TExcelCellKind::Text, 0);
    c.string_ = string;
    return c;
  }
  static TExcelCell Number(uint32_t row, uint16_t col, uint16_t format, double value) {
    return TExcelCell(row, col, format, TExcelCellKind::Number, value);
  }

  uint32_t Row() const { return row_; }
  uint16_t Col() const { return col_kind_ & 0x3FFF; }
  TExcelCellKind Kind() const { return static_cast<TExcelCellKind>(col_kind_ >> 14); }
  uint16_t Format() const { return format_; }     // index into the book's formats
  double NumberValue() const { return number_; }  // Number cells
  uint32_t StringIndex() const { return string_; }  // Text cells: index into the book's strings

 private:
  TExcelCell(uint32_t row, uint16_t col, uint16_t format, TExcelCellKind kind, double number)
      : row_(row), col_kind_(static_cast<uint16_t>((col & 0x3FFF) | (static_cast<unsigned>(kind) << 14))),
        format_(format), number_(number) {}
  uint32_t row_ = 0;
  uint16_t col_kind_ = 0;
  uint16_t format_ = 0;
  union {
    double number_;
    uint32_t string_;
  };
};
static_assert(sizeof(TExcelCell) == 16);

// Pixel sizes are screen pixels at the sheet's `ppi`; the writers convert.
struct TExcelColInfo {
  uint32_t col = 0;  // 0-based
  bool hidden = false;
  int width = 0;     // pixels
};

struct TExcelRowInfo {
  bool hidden = false;
  int height = 0;  // pixels
};

struct TExcelRect {  // 0-based, both ends inclusive
  uint32_t firstCol = 0, firstRow = 0, lastCol = 0, lastRow = 0;
  bool operator==(const TExcelRect&) const = default;
};

struct TExcelSheet {
  std::string name;  // already mended (see MendSheetName)
  int ppi = 96;
  int defaultColWidth = 64;   // pixels
  int defaultRowHeight = 24;  // pixels
  uint32_t colCount = 0;      // columns of the grid the sheet came from
  std::vector<TExcelColInfo> cols;  // only columns that differ from the default
  std::vector<TExcelRowInfo> rows;  // every row of the grid, row 0 first
  std::vector<TExcelCell> cells;    // sorted by row, then column; one per cell
  std::vector<TExcelRect> merged;   // in the order the walk found them
  std::vector<uint16_t> formats;    // the book formats this sheet added, in order
};

// Largest cell text both formats hold; longer texts are cut (counted in
// UTF-16 units, never inside a surrogate pair).
inline constexpr size_t kMaxCellTextUnits = 32767;
// Largest sheet name both formats accept, in characters.
inline constexpr size_t kMaxSheetNameChars = 31;

class TExcelBook {
 public:
  // The standard 56-colour palette of the Excel 97 file format (colour
  // indices 8..63), as 0xRRGGBB.
  static const std::array<uint32_t, 56>& Palette();

  std::vector<TExcelSheet>& Sheets() { return sheets_; }
  const std::vector<TExcelSheet>& Sheets() const { return sheets_; }
  // A new empty sheet whose name is `name` mended and made unique in the
  // book.
  TExcelSheet& AddSheet(std::string_view name);

  const std::vector<TExcelCellFormat>& Formats() const { return formats_; }
  // Appends a format and returns its index. Formats are not shared between
  // sheets, as each export call adds its own.
  uint16_t AddFormat(const TExcelCellFormat& format);
  // Takes back the formats from `count` on (a sheet whose walk failed).
  void DropFormatsFrom(size_t count) {
    if (count < formats_.size()) formats_.resize(count);
  }

  // Shared strings, in order of first use; equal texts share one entry.
  uint32_t AddString(std::string_view utf8);
  size_t StringCount() const { return spans_.size(); }
  std::string_view String(uint32_t index) const {
    return std::string_view(arena_).substr(spans_[index].start, spans_[index].length);
  }
  // How many text cells refer to the strings (with repeats).
  uint64_t StringReferences() const { return string_refs_; }

  // Bytes held by cells and strings (for the memory benchmark's report).
  size_t ApproximateBytes() const;

 private:
  std::vector<TExcelSheet> sheets_;
  std::vector<TExcelCellFormat> formats_;
  // The strings one after another in one block, and an open-addressing
  // index of their numbers (+1; 0 is a free slot): a large sheet's texts
  // then cost about what they take in the file.
  struct TSpan {
    uint32_t start, length;
  };
  uint32_t* FindSlot(std::string_view text, size_t hash);
  void GrowIndex();
  std::string arena_;
  std::vector<TSpan> spans_;
  std::vector<uint32_t> slots_;
  uint64_t string_refs_ = 0;
};

// A sheet name both formats accept: the characters [ ] : * ? / \ become "_",
// an apostrophe at either end becomes "_", control characters become
// blanks, the name is cut to 31 characters, and an empty name becomes
// "Лист". `taken` holds the names already in the workbook (compared without
// regard to case); a name that is taken gets " (2)", " (3)", ... with the
// base cut so that the whole stays within 31 characters.
std::string MendSheetName(std::string_view name, const std::vector<std::string>& taken);

// A cell text as the workbook holds it: cut to kMaxCellTextUnits UTF-16
// units. Invalid UTF-8 bytes are read as Windows-1251, as everywhere in the
// program.
std::string FitCellText(std::string_view utf8);

}  // namespace vexa
