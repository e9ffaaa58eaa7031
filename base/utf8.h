#pragma once
// UTF-8 text helpers. Inside the program text is UTF-8 in std::string; where
// users count, reverse or cut "characters" we count Unicode code points.
// Case folding covers Latin (ASCII and Latin-1), Cyrillic (Ё/ё included) and
// the other Cyrillic letters Windows-1251 can hold. Invalid bytes are treated
// as single characters, so no input makes these helpers fail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// Decodes the code point at `pos` and advances `pos` past it. An invalid or
// truncated sequence yields the single byte as a code point (0x80-0xFF) and
// advances by one.
char32_t Utf8Next(std::string_view s, size_t& pos);
void Utf8Append(std::string& out, char32_t cp);

// Number of code points.
size_t Utf8Length(std::string_view s);
// Byte offset of code point `index` (the size when beyond the end).
size_t Utf8Offset(std::string_view s, size_t index);
// Code points in reverse order.
std::string Utf8Reverse(std::string_view s);
// `count` code points starting at code point `start` (0-based); clipped to the text.
std::string Utf8Substr(std::string_view s, size_t start, size_t count = std::string::npos);
// The code point at `index` as a string; empty beyond the end.
std::string Utf8CharAt(std::string_view s, size_t index);
// True when `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
std::string Utf8Upper(std::string_view s);
std::string Utf8Lower(std::string_view s);
// The pieces of `s` between the separators, empty ones included: "a;;b;"
// gives "a", "", "b", ""; an empty text gives one empty piece. The pieces
// point into `s`.
std::vector<std::string_view> SplitView(std::string_view s, char separator);
// Lower case of Latin letters only, byte by byte: safe on any bytes.
std::string AsciiLower(std::string_view s);

// Case-insensitive comparison: <0, 0, >0, comparing folded code points.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }
// Hash that agrees with SameText.
size_t HashText(std::string_view s);

struct TextLess {
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return HashText(s); }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

// Trimming of blanks and control characters: every byte up to and including
// the space (0x00-0x20) at either end.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

bool StartsWithText(std::string_view s, std::string_view prefix);  // case-insensitive
bool EndsWithText(std::string_view s, std::string_view suffix);    // case-insensitive
// Case-insensitive search; returns the byte offset or npos.
size_t FindText(std::string_view haystack, std::string_view needle, size_t from = 0);

// Replaces every occurrence of `from` by `to` (case-sensitive).
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace vexa
