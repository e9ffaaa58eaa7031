/*
 * Stores a workbook's sheets, cell formats and interned strings before they are written. Sheets
 * are appended with names mended to what both file formats accept and made unique within the book.
 * Formats get 16-bit indices. Each text is stored once in a single character block, and an
 * open-addressing hash index maps the text to its string number. Text cleaning decodes UTF-8,
 * reads stray high bytes as Windows-1251, and cuts text by UTF-16 units.
 */
#include "printing/excel/excel_book.h"

#include "base/cp1251.h"
#include "base/utf8.h"

namespace vexa {
namespace {

// The next character of program text: valid UTF-8, or a stray byte read as
// Windows-1251 (text that never went through a decoder).
char32_t NextChar(std::string_view s, size_t& pos) {
  const size_t start = pos;
  char32_t cp = Utf8Next(s, pos);
  // A one-byte step that yields a code point at or above 0x80 cannot be valid UTF-8, because
  // one-byte sequences are ASCII, so the raw byte is reinterpreted as Windows-1251.
  if (pos == start + 1 && cp >= 0x80) cp = Cp1251ToUnicode(static_cast<unsigned char>(s[start]));
  return cp;
}

// Characters above U+FFFF take a surrogate pair in UTF-16, so they count as two units.
int Utf16Units(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

// Clean UTF-8 of at most `maxUnits` UTF-16 units; `map` may replace a
// character (return 0 to keep it).
template <typename Map>
std::string CleanText(std::string_view s, size_t maxUnits, Map map) {
  std::string out;
  out.reserve(s.size());
  size_t units = 0;
  for (size_t pos = 0; pos < s.size();) {
    char32_t cp = NextChar(s, pos);
    if (char32_t other = map(cp)) cp = other;
    units += Utf16Units(cp);
    // The limit is checked before appending, so a character that would cross it is dropped whole:
    // with maxUnits 31 and 30 units used, a two-unit character makes 32 and the text ends at 30
    // units.
    if (units > maxUnits) break;
    Utf8Append(out, cp);
  }
  return out;
}

}  // namespace

const std::array<uint32_t, 56>& TExcelBook::Palette() {
  static const std::array<uint32_t, 56> kPalette = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
  return kPalette;
}

TExcelSheet& TExcelBook::AddSheet(std::string_view name) {
  std::vector<std::string> taken;
  taken.reserve(sheets_.size());
  for (const TExcelSheet& s : sheets_) taken.push_back(s.name);
  TExcelSheet& sheet = sheets_.emplace_back();
  // The names are copied into `taken` before emplace_back, so the new sheet's empty name is not
  // among them and no reference into a reallocated sheets_ is kept.
  sheet.name = MendSheetName(name, taken);
  return sheet;
}

uint16_t TExcelBook::AddFormat(const TExcelCellFormat& format) {
  // The cell keeps a 16-bit format number; neither file format gets near it.
  if (formats_.size() >= 0xFFFF) throw EExcelError("Слишком много форматов ячеек для книги Excel");
  formats_.push_back(format);
  // The check above keeps the index at or below 0xFFFE, so it fits the cell's 16-bit field.
  return static_cast<uint16_t>(formats_.size() - 1);
}

uint32_t* TExcelBook::FindSlot(std::string_view text, size_t hash) {
  const size_t mask = slots_.size() - 1;
  // Linear probing with wraparound; the table size is a power of two, so the mask acts as a
  // modulo. The loop ends because AddString keeps the table at most half full. Slots hold string
  // number + 1, so 0 marks a free slot.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0 || String(slots_[i] - 1) == text) return &slots_[i];
  }
}

void TExcelBook::GrowIndex() {
  std::vector<uint32_t> old = std::move(slots_);
  // Starts at 1024 slots and doubles, so the size stays a power of two for FindSlot's mask.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  for (uint32_t entry : old) {
    // Hashes are not stored, so each entry's text is read back from the arena and rehashed against
    // the new size.
    if (entry) *FindSlot(String(entry - 1), std::hash<std::string_view>()(String(entry - 1))) = entry;
  }
}

uint32_t TExcelBook::AddString(std::string_view utf8) {
  // Counted on every call, including calls for a text that is already stored.
  ++string_refs_;
  // At most half full, so that a search ends soon.
  if ((spans_.size() + 1) * 2 > slots_.size()) GrowIndex();
  uint32_t* slot = FindSlot(utf8, std::hash<std::string_view>()(utf8));
  if (*slot) return *slot - 1;
  // Offsets and lengths are 32-bit, and a slot stores number + 1, so the number must stay below
  // 0xFFFFFFFF.
  if (arena_.size() + utf8.size() > 0xFFFFFFFFu || spans_.size() >= 0xFFFFFFFEu) {
    throw EExcelError("Слишком много текста для книги Excel");
  }
  spans_.push_back({static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(utf8.size())});
  arena_.append(utf8);
  *slot = static_cast<uint32_t>(spans_.size());
  return *slot - 1;
}

size_t TExcelBook::ApproximateBytes() const {
  size_t bytes = 0;
  for (const TExcelSheet& s : sheets_) {
    bytes += s.cells.capacity() * sizeof(TExcelCell) + s.rows.capacity() * sizeof(TExcelRowInfo) +
             s.cols.capacity() * sizeof(TExcelColInfo) + s.merged.capacity() * sizeof(TExcelRect);
  }
  return bytes + arena_.capacity() + spans_.capacity() * sizeof(TSpan) + slots_.capacity() * sizeof(uint32_t);
}

std::string MendSheetName(std::string_view name, const std::vector<std::string>& taken) {
  // Cut to 31 UTF-16 units; the lambda returns 0 to keep a character as it is.
  std::string base = CleanText(name, kMaxSheetNameChars, [](char32_t cp) -> char32_t {
    switch (cp) {
      case '[': case ']': case ':': case '*': case '?': case '/': case '\\': return U'_';
      // Control characters and DEL become a space.
      default: return cp < 0x20 || cp == 0x7F ? U' ' : 0;
    }
  });
  // Apostrophes are replaced after the cut, so an apostrophe that the cut moves to the end is
  // caught too. It is one ASCII byte, so changing that byte keeps the UTF-8 valid.
  if (!base.empty() && base.front() == '\'') base.front() = '_';
  if (!base.empty() && base.back() == '\'') base.back() = '_';
  if (base.empty()) base = "Лист";
  auto isTaken = [&](const std::string& candidate) {
    for (const std::string& t : taken) {
      if (SameText(t, candidate)) return true;
    }
    return false;
  };
  if (!isTaken(base)) return base;
  for (int n = 2;; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    // The base is re-cut to leave room for the ASCII suffix: " (2)" is 4 units, so the base keeps
    // at most 27.
    std::string candidate = CleanText(base, kMaxSheetNameChars - suffix.size(), [](char32_t) { return char32_t{0}; });
    candidate += suffix;
    if (!isTaken(candidate)) return candidate;
  }
}

std::string FitCellText(std::string_view utf8) {
  // Valid UTF-8 never has more UTF-16 units than bytes.
  if (utf8.size() <= kMaxCellTextUnits && IsValidUtf8(utf8)) return std::string(utf8);
  return CleanText(utf8, kMaxCellTextUnits, [](char32_t) { return char32_t{0}; });
}

}  // namespace vexa
