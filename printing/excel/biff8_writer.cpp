/*
 * Writes an Excel 97-2003 workbook as a BIFF8 record stream: the globals (fonts, number formats,
 * XFs, palette, sheet list, shared strings and their index), then one substream per sheet.
 * WriteXlsWorkbookStream checks the limits and collects the distinct fonts once. It then runs the
 * whole writer twice: a pass into a sink that drops the bytes only measures where each sheet
 * begins, and a second pass writes the same records to the real sink with those offsets in the
 * BOUNDSHEET records. This works because each offset is a fixed four bytes, so the globals have
 * the same size in both passes. Indexes tie the parts together: a cell's format n becomes XF 16 +
 * n, and that XF names the font index CollectFonts gave its format.
 */
#include "printing/excel/biff8_writer.h"

#include <algorithm>

#include "base/utf8.h"
#include "printing/excel/excel_number_formats.h"

namespace vexa {
namespace {

using biff8::kMaxRecordData;
using biff8::TRecordStream;

// Record types.
enum : uint16_t {
  rtEof = 0x000A,
  rtCalcMode = 0x000D,
  rtDateMode = 0x0022,
  rtFont = 0x0031,
  rtContinue = 0x003C,
  rtWindow1 = 0x003D,
  rtCodePage = 0x0042,
  rtDefColWidth = 0x0055,
  rtColInfo = 0x007D,
  rtBoundSheet = 0x0085,
  rtPalette = 0x0092,
  rtStandardWidth = 0x0099,
  rtMulBlank = 0x00BE,
  rtXf = 0x00E0,
  rtMergedCells = 0x00E5,
  rtSst = 0x00FC,
  rtExtSst = 0x00FF,
  rtLabelSst = 0x00FD,
  rtDimensions = 0x0200,
  rtBlank = 0x0201,
  rtNumber = 0x0203,
  rtRow = 0x0208,
  rtBof = 0x0809,
  rtDefaultRowHeight = 0x0225,
  rtWindow2 = 0x023E,
  rtStyle = 0x0293,
  rtFormat = 0x041E,
};

// Style XFs 0..14 and the default cell XF 15 every workbook starts with;
// the formats of the book follow from 16 on.
constexpr uint16_t kDefaultCellXf = 15;
constexpr uint16_t kFirstBookXf = 16;
// Fonts 0..3 are the workbook's defaults; index 4 does not exist in BIFF, so
// the fonts of the book start at 5.
constexpr uint16_t kDefaultFontRecords = 4;
constexpr uint16_t kFirstBookFont = 5;
// Rows whose ROW records come together before their cells.
constexpr uint32_t kRowBlock = 32;
// 1027 areas of 8 bytes plus the 2-byte count make 8218 bytes, within the 8224-byte record body;
// further areas go into more MERGEDCELLS records.
constexpr size_t kMaxMergedPerRecord = 1027;
// Excel's tallest row: 409 points.
constexpr int kMaxRowTwips = 8180;

// The widths of the workbook's default font (Arial 10): a digit is 7 pixels
// at 96 pixels per inch, and Excel measures column widths in 1/256 of it.
constexpr int kDigitPixels = 7;

// Rescales a pixel count to 96 pixels per inch, rounding to nearest; a ppi of 96, zero or below
// leaves it as it is. Example: 100 pixels at 120 ppi give (9600 + 60) / 120 = 80.
int Pixels96(int pixels, int ppi) { return ppi > 0 && ppi != 96 ? (pixels * 96 + ppi / 2) / ppi : pixels; }

uint16_t ColumnUnits(int pixels, int ppi) {
  // Width in 1/256 of a digit, rounded: 64 pixels at 96 ppi give (16384 + 3) / 7 = 2341.
  const long units = (static_cast<long>(Pixels96(pixels, ppi)) * 256 + kDigitPixels / 2) / kDigitPixels;
  // Clamped to the 16-bit field, so very wide columns saturate at 0xFFFF and negative widths give
  // 0.
  return static_cast<uint16_t>(std::clamp(units, 0L, 0xFFFFL));
}

uint16_t RowTwips(int pixels, int ppi) {
  // Pixels to twips (1440 per inch), rounded: 20 pixels at 96 ppi give 28848 / 96 = 300 twips.
  // Without a positive ppi the height is 0.
  const long twips = ppi > 0 ? (static_cast<long>(pixels) * 1440 + ppi / 2) / ppi : 0;
  return static_cast<uint16_t>(std::clamp(twips, 0L, static_cast<long>(kMaxRowTwips)));
}

// UTF-16 units of clean UTF-8 (the book keeps its texts clean).
void ToUtf16(std::string_view s, std::vector<uint16_t>& out) {
  // Clears the caller's vector so the SST loop can reuse one buffer for every string.
  out.clear();
  for (size_t pos = 0; pos < s.size();) {
    char32_t cp = Utf8Next(s, pos);
    // Code points above the basic plane become a high and a low surrogate: U+1F600 minus 0x10000
    // is 0xF600, giving 0xD83D and 0xDE00.
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
}

bool Compressible(const std::vector<uint16_t>& units) {
  // True for an empty vector too, so empty texts use the one-byte form.
  return std::all_of(units.begin(), units.end(), [](uint16_t u) { return u <= 0xFF; });
}

// Characters of a string whose length field precedes it: one byte each when
// they all fit (the "compressed" form), two otherwise.
void PutChars(TRecordStream& out, const std::vector<uint16_t>& units, bool compressed) {
  for (uint16_t u : units) {
    if (compressed) {
      // Keeps only the low byte; callers pass compressed only after Compressible held, so nothing
      // is lost.
      out.Put8(static_cast<uint8_t>(u));
    } else {
      out.Put16(u);
    }
  }
}

// A name or format text: length (8 or 16 bits), flags, characters.
void PutString(TRecordStream& out, std::string_view text, bool shortLength, size_t maxUnits) {
  std::vector<uint16_t> units;
  ToUtf16(text, units);
  // Cut in UTF-16 units before the compression test, so the length field and flags describe
  // exactly the characters written.
  if (units.size() > maxUnits) units.resize(maxUnits);
  const bool compressed = Compressible(units);
  if (shortLength) {
    // The 8-bit field is paired with small maxUnits values by the callers (31 for font names) so
    // the count fits the byte.
    out.Put8(static_cast<uint8_t>(units.size()));
  } else {
    out.Put16(static_cast<uint16_t>(units.size()));
  }
  // Option flags: 0 for one byte a character, 1 for two.
  out.Put8(compressed ? 0 : 1);
  PutChars(out, units, compressed);
}

void PutBof(TRecordStream& out, uint16_t kind) {
  out.Begin(rtBof);
  out.Put16(0x0600);  // BIFF8
  out.Put16(kind);    // 0x0005 workbook globals, 0x0010 worksheet
  out.Put16(0x0DBB);  // build
  out.Put16(0x07CC);  // year
  out.Put32(0);
  out.Put32(0x06);
  out.End();
}

void PutEof(TRecordStream& out) {
  out.Begin(rtEof);
  out.End();
}

// A record whose whole body is one 16-bit value.
void PutSmall(TRecordStream& out, uint16_t type, uint16_t value) {
  out.Begin(type);
  out.Put16(value);
  out.End();
}

// ------------------------------------------------------------ fonts and XFs

struct TFontTable {
  std::vector<TExcelFont> fonts;      // distinct fonts of the book
  std::vector<uint16_t> ofFormat;     // BIFF font index of every book format
};

// A linear search keeps the fonts in order of first use; each format gets 5 plus its font's
// position. Example: formats with fonts A, B, A give fonts [A, B] and ofFormat [5, 6, 5].
TFontTable CollectFonts(const TExcelBook& book) {
  TFontTable table;
  table.ofFormat.reserve(book.Formats().size());
  for (const TExcelCellFormat& f : book.Formats()) {
    auto it = std::find(table.fonts.begin(), table.fonts.end(), f.font);
    size_t index = static_cast<size_t>(it - table.fonts.begin());
    if (it == table.fonts.end()) table.fonts.push_back(f.font);
    table.ofFormat.push_back(static_cast<uint16_t>(kFirstBookFont + index));
  }
  return table;
}

void PutFont(TRecordStream& out, int twips, uint8_t styleBits, uint16_t colorIndex, uint8_t charset,
             std::string_view name) {
  out.Begin(rtFont);
  // Height in twips, held between 1 and 409 points.
  out.Put16(static_cast<uint16_t>(std::clamp(twips, 20, 8180)));
  // Bold and underline are also told by weight and underline kind below;
  // older readers look at these bits.
  uint16_t grbit = 0;
  if (styleBits & 1) grbit |= 0x0001;
  if (styleBits & 2) grbit |= 0x0002;  // italic
  if (styleBits & 4) grbit |= 0x0004;
  if (styleBits & 8) grbit |= 0x0008;  // strike-out
  out.Put16(grbit);
  out.Put16(colorIndex);
  out.Put16((styleBits & 1) ? 700 : 400);  // weight
  out.Put16(0);                            // no super- or subscript
  out.Put8((styleBits & 4) ? 1 : 0);       // single underline
  out.Put8(0);                             // family
  out.Put8(charset);
  out.Put8(0);
  // Excel accepts face names of up to 31 characters.
  PutString(out, name, true, 31);
  out.End();
}

// The 20-byte body of an XF record.
struct TXfBody {
  uint16_t font = 0, format = 0, typeProt = 0;
  // 0x20 sets vertical alignment 2 in bits 4-6 and no horizontal alignment; every XF built from
  // the defaults carries it.
  uint8_t align = 0x20, rotation = 0, indent = 0, used = 0;
  uint32_t border1 = 0, border2 = 0;
  uint16_t colors = 0x20C0;  // pattern colours: system foreground and background
};

void PutXf(TRecordStream& out, const TXfBody& xf) {
  out.Begin(rtXf);
  out.Put16(xf.font);
  out.Put16(xf.format);
  out.Put16(xf.typeProt);
  out.Put8(xf.align);
  out.Put8(xf.rotation);
  out.Put8(xf.indent);
  out.Put8(xf.used);
  out.Put32(xf.border1);
  out.Put32(xf.border2);
  out.Put16(xf.colors);
  out.End();
}

// Palette positions 0..55 become BIFF colour indexes 8..63; any other value becomes 64.
uint32_t ColorIndex(uint8_t position) { return position < 56 ? position + 8u : 64u; }

TXfBody CellXf(const TExcelCellFormat& f, uint16_t font) {
  TXfBody xf;
  xf.font = font;
  xf.format = f.numberFormat;
  xf.typeProt = 0x0001;  // locked, a cell format whose parent is the Normal style
  // halign in bits 0-2, wrap in bit 3, valign in bits 4-6; halign 2 and valign 1 with wrap give
  // 0x02 | 0x08 | 0x10 = 0x1A. Higher bits of either alignment are masked off.
  xf.align = static_cast<uint8_t>((f.halign & 7) | (f.wrap ? 0x08 : 0) | ((f.valign & 7) << 4));
  xf.rotation = f.rotation;
  // The indent field only holds 0..15.
  xf.indent = static_cast<uint8_t>(std::min<int>(f.indent, 15));
  xf.used = 0xFC;  // every attribute is the cell's own
  // Border styles above 13 are written as 0, and an edge without a style gets colour 0 instead of
  // its own colour.
  auto kind = [&](int edge) -> uint32_t { return f.border[edge] <= 13 ? f.border[edge] : 0; };
  auto color = [&](int edge) -> uint32_t { return kind(edge) ? ColorIndex(f.borderColor[edge]) : 0; };
  // Four 4-bit styles in the order of edges 0, 2, 1, 3, then the 7-bit colours of edges 0 and 2 at
  // bits 16 and 23; border2 takes the colours of edges 1 and 3 in its low 14 bits.
  xf.border1 = kind(0) | (kind(2) << 4) | (kind(1) << 8) | (kind(3) << 12) | (color(0) << 16) | (color(2) << 23);
  xf.border2 = color(1) | (color(3) << 7);
  if (f.fill != kNoFill) {
    // The pattern field starts at bit 26 of border2; its colours are the fill in the low 7 bits
    // and 65 in the next 7.
    xf.border2 |= 1u << 26;  // solid pattern
    xf.colors = static_cast<uint16_t>(ColorIndex(f.fill) | (65u << 7));
  }
  return xf;
}

void PutXfs(TRecordStream& out, const TExcelBook& book, const TFontTable& fonts) {
  TXfBody style;
  style.typeProt = 0xFFF5;  // style XF, locked, no parent
  PutXf(out, style);        // 0: Normal
  // XFs 1..14 differ from Normal only in their used bits and, for 1..4, in the font.
  style.used = 0xF4;
  for (uint16_t i = 1; i <= 14; ++i) {
    // XFs 1 and 2 use font 1, 3 and 4 use font 2, the rest font 0.
    style.font = (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0;
    PutXf(out, style);
  }
  TXfBody cell;
  cell.typeProt = 0x0001;
  // Struct defaults with font 0 and format 0; COLINFO and ROW records point at this XF.
  PutXf(out, cell);  // 15: cells without a record of their own
  // Book format i becomes XF 16 + i, as CellXfOf expects; ofFormat has one entry per format
  // because CollectFonts walks the same list.
  for (size_t i = 0; i < book.Formats().size(); ++i) PutXf(out, CellXf(book.Formats()[i], fonts.ofFormat[i]));
}

// ------------------------------------------------------------ shared strings

struct TSstBucket {
  // 32 bits suffice because the sizing pass rejects streams beyond 4 GB before the real pass
  // writes anything.
  uint32_t position;  // stream position of the string's first byte
  uint16_t offset;    // from its record's header
};

// SST with CONTINUE records: a string's length and flags never split; its
// characters may, each continuation starting with the flags byte again.
std::vector<TSstBucket> PutSst(TRecordStream& out, const TExcelBook& book, size_t bucketSize) {
  std::vector<TSstBucket> buckets;
  out.Begin(rtSst);
  // Total cell references, held to 32 bits, then the count of distinct strings.
  out.Put32(static_cast<uint32_t>(std::min<uint64_t>(book.StringReferences(), 0xFFFFFFFFu)));
  out.Put32(static_cast<uint32_t>(book.StringCount()));
  std::vector<uint16_t> units;
  size_t index = 0;
  for (uint32_t s = 0; s < book.StringCount(); ++s) {
    ToUtf16(book.String(s), units);
    const bool compressed = Compressible(units);
    const size_t width = compressed ? 1 : 2;
    // A string starts only where its 2-byte length, its flags and at least one character fit; with
    // 8221 body bytes used and two-byte characters, 3 < 5, so a CONTINUE record begins first.
    if (kMaxRecordData - out.RecordLength() < 3 + width) {
      out.End();
      out.Begin(rtContinue);
    }
    // The first string and every bucketSize-th one after it are indexed, with position and header
    // offset taken before the length field is written.
    if (index++ % bucketSize == 0) {
      buckets.push_back({static_cast<uint32_t>(out.Position()), static_cast<uint16_t>(out.OffsetInRecord())});
    }
    out.Put16(static_cast<uint16_t>(units.size()));
    out.Put8(compressed ? 0 : 1);
    size_t done = 0;
    while (true) {
      // As many whole characters as the record's free bytes hold; with 8200 bytes used and width
      // 2, there is room for 12.
      size_t fit = std::min(units.size() - done, (kMaxRecordData - out.RecordLength()) / width);
      // A surrogate pair stays in one record.
      if (fit > 0 && done + fit < units.size() && units[done + fit - 1] >= 0xD800 && units[done + fit - 1] < 0xDC00) {
        // A split right after a high surrogate moves back one unit so the pair stays together;
        // this is only done when more units follow and fit is positive.
        --fit;
      }
      for (size_t i = done; i < done + fit; ++i) {
        if (compressed) {
          out.Put8(static_cast<uint8_t>(units[i]));
        } else {
          out.Put16(units[i]);
        }
      }
      done += fit;
      if (done == units.size()) break;
      out.End();
      out.Begin(rtContinue);
      // Each continuation starts again with the flags byte; the width stays that of the whole
      // string.
      out.Put8(compressed ? 0 : 1);
    }
  }
  out.End();
  return buckets;
}

void PutExtSst(TRecordStream& out, const std::vector<TSstBucket>& buckets, size_t bucketSize) {
  out.Begin(rtExtSst);
  // Strings per bucket, then eight bytes per bucket: stream position, offset within its record and
  // a reserved zero.
  out.Put16(static_cast<uint16_t>(bucketSize));
  for (const TSstBucket& b : buckets) {
    out.Put32(b.position);
    out.Put16(b.offset);
    out.Put16(0);
  }
  out.End();
}

// ------------------------------------------------------------ globals

void PutGlobals(TRecordStream& out, const TExcelBook& book, const TFontTable& fonts,
                const std::vector<uint32_t>& sheetOffsets) {
  PutBof(out, 0x0005);
  PutSmall(out, rtCodePage, 1200);  // texts are UTF-16
  out.Begin(rtWindow1);
  for (uint16_t v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258}) out.Put16(v);
  out.End();
  PutSmall(out, rtDateMode, 0);

  // Four identical 10-point (200 twips) Arial fonts take BIFF indexes 0..3, so the book's fonts
  // written next are read as 5 and up.
  for (uint16_t i = 0; i < kDefaultFontRecords; ++i) {
    PutFont(out, 200, 0, 0x7FFF, 1, "Arial");
  }
  for (const TExcelFont& f : fonts.fonts) {
    // Sizes are in points and times 20 give twips; colours use the same palette mapping as cells.
    PutFont(out, f.size * 20, f.style, static_cast<uint16_t>(ColorIndex(f.color)), f.charset, f.name);
  }
  // Custom formats are written ahead of the XFs, which name formats by index.
  for (const TCustomNumberFormat& nf : CustomNumberFormats()) {
    out.Begin(rtFormat);
    out.Put16(nf.index);
    PutString(out, nf.text, false, 255);
    out.End();
  }
  PutXfs(out, book, fonts);
  out.Begin(rtStyle);
  out.Put16(0x8000);  // built-in style of XF 0
  out.Put8(0);        // Normal
  out.Put8(0xFF);
  out.End();

  out.Begin(rtPalette);
  // The count field is fixed at 56; each Palette() entry is written as red, green, blue and a zero
  // byte.
  out.Put16(56);
  for (uint32_t rgb : TExcelBook::Palette()) {
    out.Put8(static_cast<uint8_t>(rgb >> 16));
    out.Put8(static_cast<uint8_t>(rgb >> 8));
    out.Put8(static_cast<uint8_t>(rgb));
    out.Put8(0);
  }
  out.End();

  // In the sizing pass every offset is 0; the real pass writes the positions measured then, and
  // each record has the same length either way.
  for (size_t i = 0; i < book.Sheets().size(); ++i) {
    out.Begin(rtBoundSheet);
    out.Put32(sheetOffsets[i]);
    out.Put16(0);  // visible worksheet
    PutString(out, book.Sheets()[i].name, true, kMaxSheetNameChars);
    out.End();
  }

  // Excel keeps the buckets of its string index to at most 128.
  const size_t bucketSize = std::max<size_t>(8, (book.StringCount() + 127) / 128);
  // 40,000 strings give (40000 + 127) / 128 = 313 strings a bucket and 128 buckets; up to 1,024
  // strings the floor of 8 applies.
  std::vector<TSstBucket> buckets = PutSst(out, book, bucketSize);
  PutExtSst(out, buckets, bucketSize);
  PutEof(out);
}

// ------------------------------------------------------------ sheets

uint16_t CellXfOf(const TExcelCell& c) { return static_cast<uint16_t>(kFirstBookXf + c.Format()); }

// Opens a cell record and writes row, column and XF; the caller adds the value and closes it.
void PutCellHead(TRecordStream& out, uint16_t type, const TExcelCell& c) {
  out.Begin(type);
  // Rows fit 16 bits because CheckXlsLimits allows at most 65,536 rows.
  out.Put16(static_cast<uint16_t>(c.Row()));
  out.Put16(c.Col());
  out.Put16(CellXfOf(c));
}

// The cells of one row, [first, last): runs of neighbouring blanks become
// one MULBLANK.
void PutRowCells(TRecordStream& out, const TExcelCell* first, const TExcelCell* last) {
  for (const TExcelCell* c = first; c < last;) {
    switch (c->Kind()) {
      case TExcelCellKind::Number:
        PutCellHead(out, rtNumber, *c);
        out.PutDouble(c->NumberValue());
        out.End();
        ++c;
        break;
      case TExcelCellKind::Text:
        PutCellHead(out, rtLabelSst, *c);
        out.Put32(c->StringIndex());
        out.End();
        ++c;
        break;
      case TExcelCellKind::Blank: {
        // A run grows while the next cell is blank and sits in the very next column; blanks in
        // columns 3, 4, 5 and 7 give a MULBLANK for 3..5 and a BLANK for 7.
        const TExcelCell* end = c + 1;
        while (end < last && end->Kind() == TExcelCellKind::Blank && end->Col() == (end - 1)->Col() + 1) ++end;
        if (end - c == 1) {
          PutCellHead(out, rtBlank, *c);
          out.End();
        } else {
          out.Begin(rtMulBlank);
          out.Put16(static_cast<uint16_t>(c->Row()));
          out.Put16(c->Col());
          // One XF per cell of the run, then the last column.
          for (const TExcelCell* b = c; b < end; ++b) out.Put16(CellXfOf(*b));
          out.Put16((end - 1)->Col());
          out.End();
        }
        c = end;
        break;
      }
    }
  }
}

void PutSheet(TRecordStream& out, const TExcelSheet& sheet, bool first) {
  PutBof(out, 0x0010);
  PutSmall(out, rtCalcMode, 1);
  out.Begin(rtDefaultRowHeight);
  out.Put16(0);
  out.Put16(RowTwips(sheet.defaultRowHeight, sheet.ppi));
  out.End();
  const int defaultPixels = Pixels96(sheet.defaultColWidth, sheet.ppi);
  // DEFCOLWIDTH counts whole digits after 5 pixels are taken off, rounded: 64 pixels give (64 - 5
  // + 3) / 7 = 8, never below 0.
  PutSmall(out, rtDefColWidth, static_cast<uint16_t>(std::max(0, (defaultPixels - 5 + kDigitPixels / 2) / kDigitPixels)));
  // STANDARDWIDTH gives the same default in 1/256 of a digit.
  PutSmall(out, rtStandardWidth, ColumnUnits(sheet.defaultColWidth, sheet.ppi));
  for (const TExcelColInfo& col : sheet.cols) {
    out.Begin(rtColInfo);
    // Each COLINFO covers exactly one column, first and last being the same.
    out.Put16(static_cast<uint16_t>(col.col));
    out.Put16(static_cast<uint16_t>(col.col));
    out.Put16(ColumnUnits(col.width, sheet.ppi));
    out.Put16(kDefaultCellXf);
    out.Put16(col.hidden ? 0x0001 : 0x0000);
    out.Put16(0);
    out.End();
  }

  out.Begin(rtDimensions);
  // An empty sheet writes zero for every row and column bound.
  if (sheet.cells.empty()) {
    for (int i = 0; i < 4; ++i) out.Put16(0);
    out.Put32(0);
    out.Put16(0);
  } else {
    // Columns are scanned over all cells, but rows come from the first and last cell, so cells
    // must be sorted by row.
    uint16_t firstCol = 0xFFFF, lastCol = 0;
    for (const TExcelCell& c : sheet.cells) {
      firstCol = std::min(firstCol, c.Col());
      lastCol = std::max(lastCol, c.Col());
    }
    out.Put32(sheet.cells.front().Row());
    // Last row and last column are stored one past the end: cells in rows 2..9 and columns 0..3
    // give 2, 10, 0, 4.
    out.Put32(sheet.cells.back().Row() + 1);
    out.Put16(firstCol);
    out.Put16(static_cast<uint16_t>(lastCol + 1));
    out.Put16(0);
  }
  out.End();

  // Rows go in blocks of 32, first the ROW records of a block, then all cells of those rows; cell
  // marks the first cell not yet written.
  const TExcelCell* cell = sheet.cells.data();
  const TExcelCell* cellsEnd = cell + sheet.cells.size();
  const auto rowCount = static_cast<uint32_t>(sheet.rows.size());
  for (uint32_t blockStart = 0; blockStart < rowCount; blockStart += kRowBlock) {
    const uint32_t blockEnd = std::min(rowCount, blockStart + kRowBlock);
    const TExcelCell* scan = cell;
    for (uint32_t r = blockStart; r < blockEnd; ++r) {
      const TExcelCell* rowFirst = scan;
      while (scan < cellsEnd && scan->Row() == r) ++scan;
      // sheet.rows is indexed by row number, and scan only passes cells of row r, so cells have to
      // be sorted by row to be reached.
      const TExcelRowInfo& info = sheet.rows[r];
      out.Begin(rtRow);
      out.Put16(static_cast<uint16_t>(r));
      // First column and one past the last come from the row's first and last cells, so cells
      // within a row must be in column order; a row without cells writes 0 and 0.
      out.Put16(rowFirst < scan ? rowFirst->Col() : 0);
      out.Put16(rowFirst < scan ? static_cast<uint16_t>((scan - 1)->Col() + 1) : 0);
      out.Put16(RowTwips(info.height, sheet.ppi));
      out.Put16(0);
      out.Put16(0);
      // Always-set bit, a height of its own, and the hidden mark.
      out.Put16(static_cast<uint16_t>(0x0100 | 0x0040 | (info.hidden ? 0x0020 : 0)));
      out.Put16(kDefaultCellXf);
      out.End();
    }
    // Writes the cells the ROW loop passed over, one row at a time.
    while (cell < scan) {
      const TExcelCell* rowEnd = cell;
      while (rowEnd < scan && rowEnd->Row() == cell->Row()) ++rowEnd;
      PutRowCells(out, cell, rowEnd);
      cell = rowEnd;
    }
  }

  out.Begin(rtWindow2);
  // Only the first sheet also sets bits 0x0600 of the option flags.
  out.Put16(first ? 0x06B6 : 0x00B6);
  out.Put16(0);
  out.Put16(0);
  out.Put16(64);
  out.Put16(0);
  out.Put16(0);
  out.Put16(0);
  out.Put32(0);
  out.End();

  // Areas go in chunks of kMaxMergedPerRecord; 2100 areas give records of 1027, 1027 and 46.
  for (size_t i = 0; i < sheet.merged.size(); i += kMaxMergedPerRecord) {
    const size_t n = std::min(kMaxMergedPerRecord, sheet.merged.size() - i);
    out.Begin(rtMergedCells);
    out.Put16(static_cast<uint16_t>(n));
    for (size_t k = i; k < i + n; ++k) {
      const TExcelRect& m = sheet.merged[k];
      // Each area as first row, last row, first column, last column.
      out.Put16(static_cast<uint16_t>(m.firstRow));
      out.Put16(static_cast<uint16_t>(m.lastRow));
      out.Put16(static_cast<uint16_t>(m.firstCol));
      out.Put16(static_cast<uint16_t>(m.lastCol));
    }
    out.End();
  }
  PutEof(out);
}

}  // namespace

// Throws at the first limit broken: the sheets' sizes first, then the number of formats, then
// distinct fonts.
void CheckXlsLimits(const TExcelBook& book) {
  for (const TExcelSheet& s : book.Sheets()) {
    if (s.rows.size() > kXlsMaxRows || s.colCount > kXlsMaxCols) {
      throw EExcelError("Лист «" + s.name + "» не помещается в книгу Excel 97-2003 (.xls): " +
                        std::to_string(s.rows.size()) + " строк и " + std::to_string(s.colCount) +
                        " столбцов, а допустимо не более 65536 строк и 256 столбцов; сохраните книгу в формате .xlsx");
    }
  }
  if (book.Formats().size() > kXlsMaxFormats) {
    throw EExcelError("В книге Excel 97-2003 (.xls) допустимо не более 4000 форматов ячеек, а нужно " +
                      std::to_string(book.Formats().size()) + "; сохраните книгу в формате .xlsx");
  }
  // Uses the same CollectFonts as the writer, so the limit counts distinct fonts, not formats.
  if (CollectFonts(book).fonts.size() > kXlsMaxFonts) {
    throw EExcelError("В книге Excel 97-2003 (.xls) допустимо не более 507 разных шрифтов; сохраните книгу в формате .xlsx");
  }
}

void WriteXlsWorkbookStream(const TExcelBook& book, const biff8::TSink& sink) {
  CheckXlsLimits(book);
  // Collected once and shared by both passes, so font indexes match.
  const TFontTable fonts = CollectFonts(book);
  // First the sizes: the globals name every sheet's offset in the stream,
  // and the sheets follow them.
  std::vector<uint32_t> offsets(book.Sheets().size(), 0);
  {
    // The sink drops every byte; this pass only needs Position().
    TRecordStream counter([](const uint8_t*, size_t) {});
    PutGlobals(counter, book, fonts, offsets);
    for (size_t i = 0; i < book.Sheets().size(); ++i) {
      // The sheet's BOF starts at the current position, which is the offset BOUNDSHEET needs.
      offsets[i] = static_cast<uint32_t>(counter.Position());
      PutSheet(counter, book.Sheets()[i], i == 0);
    }
    // Position already counts buffered bytes; the check refuses any stream too long for the 32-bit
    // offsets.
    counter.Flush();
    if (counter.Position() > 0xFFFFFFFFull) throw EExcelError("Книга Excel 97-2003 (.xls) не может быть больше 4 ГБ");
  }
  // The real pass makes the same calls with the measured offsets.
  TRecordStream out(sink);
  PutGlobals(out, book, fonts, offsets);
  for (size_t i = 0; i < book.Sheets().size(); ++i) PutSheet(out, book.Sheets()[i], i == 0);
  // Hands the last buffered bytes to the sink; without it the end of the stream would stay in the
  // buffer.
  out.Flush();
}

}  // namespace vexa
