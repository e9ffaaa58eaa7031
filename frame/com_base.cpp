/*
 * Parses and formats GUIDs in the registry form "{8-4-4-4-12}". ParseGuid walks a single position
 * through the text, with helpers that each advance it, and fails on the first mismatch.
 */
#include "frame/com_base.h"

#include <cstdio>

#include "base/utf8.h"

namespace vexa {

namespace {

// Returns -1 for anything that is not a hex digit, and ReadHex treats that as failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `pos`.
bool ReadHex(std::string_view s, size_t& pos, int digits, uint64_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    if (pos >= s.size()) return false;
    int d = HexDigit(s[pos]);
    if (d < 0) return false;
    // At most 8 digits are read, so the value stays below 2^32 and the casts in ParseGuid lose
    // nothing.
    out = out * 16 + static_cast<uint64_t>(d);
  }
  return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<Guid> ParseGuid(std::string_view text) {
  // Blanks are allowed only around the braces, not inside them.
  std::string_view s = TrimView(text);
  size_t pos = 0;
  Guid g;
  uint64_t v = 0;
  if (!Expect(s, pos, '{') || !ReadHex(s, pos, 8, v)) return std::nullopt;
  g.data1 = static_cast<uint32_t>(v);
  if (!Expect(s, pos, '-') || !ReadHex(s, pos, 4, v)) return std::nullopt;
  g.data2 = static_cast<uint16_t>(v);
  if (!Expect(s, pos, '-') || !ReadHex(s, pos, 4, v)) return std::nullopt;
  g.data3 = static_cast<uint16_t>(v);
  if (!Expect(s, pos, '-')) return std::nullopt;
  for (int i = 0; i < 8; ++i) {
    // The dash of the fourth group comes before data4[2], so "C000-000000000046" gives C0,00 and
    // then 00,00,00,00,00,46.
    if (i == 2 && !Expect(s, pos, '-')) return std::nullopt;
    if (!ReadHex(s, pos, 2, v)) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  // The position check rejects any text after the closing brace.
  if (!Expect(s, pos, '}') || pos != s.size()) return std::nullopt;
  return g;
}

std::string FormatGuid(const Guid& g) {
  // The 38 formatted characters plus the NUL fit in 40.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

}  // namespace vexa
