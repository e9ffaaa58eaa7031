/*
 * Decodes UTF-8 one code point at a time with Utf8Next and builds the other text helpers on it.
 * Counting, offsets, reversing and cutting walk the text code point by code point. Case folding,
 * comparison, hashing and prefix search run each decoded code point through LowerChar or
 * UpperChar. Utf8Next turns any bad byte into a one-byte code point of 0x80-0xFF, so every walk
 * advances and ends. Trimming, splitting, ReplaceAll and AsciiLower work on raw bytes instead.
 */
#include "base/utf8.h"

#include <algorithm>

namespace vexa {

char32_t Utf8Next(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int extra;
  char32_t cp;
  char32_t min;
  // The lead byte's high bits give the number of continuation bytes and its payload bits. min is
  // the smallest code point that needs that length, so overlong forms are rejected below.
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++pos;
    return c;
  }
  // The last continuation byte must lie inside the text: "\xE2\x82" at pos 0 has extra 2 and size
  // 2, so 0xE2 is returned alone.
  if (pos + extra >= s.size()) {  // truncated sequence
    ++pos;
    return c;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char d = byte(pos + i);
    if ((d & 0xC0) != 0x80) {
      ++pos;
      return c;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  // Values above 0x10FFFF and surrogates D800-DFFF are not code points, so the lead byte is again
  // returned alone.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return c;
  }
  pos += extra + 1;
  return cp;
}

// Writes the shortest form for cp; the ranges mirror the lengths Utf8Next accepts.
void Utf8Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // Each Utf8Next call advances pos by at least one byte, so this counts one per code point or
  // stray byte and always ends.
  for (size_t pos = 0; pos < s.size(); ++n) Utf8Next(s, pos);
  return n;
}

size_t Utf8Offset(std::string_view s, size_t index) {
  size_t pos = 0;
  // Stops at the end of the text, so an index past the last code point gives s.size().
  for (size_t i = 0; i < index && pos < s.size(); ++i) Utf8Next(s, pos);
  return pos;
}

std::string Utf8Reverse(std::string_view s) {
  std::string out;
  // The output has the input's byte size; each code point's bytes are copied unchanged, filling
  // from the back. "aж" puts 'a' at offset 2 and the two bytes of ж at 0 and 1.
  out.resize(s.size());
  size_t end = s.size();
  for (size_t pos = 0; pos < s.size();) {
    size_t start = pos;
    Utf8Next(s, pos);
    size_t len = pos - start;
    end -= len;
    std::copy_n(s.data() + start, len, out.data() + end);
  }
  return out;
}

std::string Utf8Substr(std::string_view s, size_t start, size_t count) {
  size_t from = Utf8Offset(s, start);
  // With count npos the rest is taken without measuring it.
  if (count == std::string::npos) return std::string(s.substr(from));
  // Measuring within the rest makes count relative to from; a count past the end clips at the end.
  size_t to = from + Utf8Offset(s.substr(from), count);
  return std::string(s.substr(from, to - from));
}

std::string Utf8CharAt(std::string_view s, size_t index) { return Utf8Substr(s, index, 1); }

bool IsValidUtf8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    size_t start = pos;
    char32_t cp = Utf8Next(s, pos);
    // A value of 0x80 or more taken from a single byte can only be Utf8Next's fallback for a bad
    // byte.
    if (cp >= 0x80 && pos - start == 1) return false;
  }
  return true;
}

char32_t UpperChar(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Everything below 0xE0 except a-z is returned unchanged.
  if (c < 0xE0) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;  // Latin-1
  // 0xFF is the one case here whose upper form lies above 0xFF; LowerChar maps 0x178 back.
  if (c == 0xFF) return 0x178;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // а-я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;  // ѐ-џ, ё included
  if (c == 0x491) return 0x490;                   // ґ
  return c;
}

char32_t LowerChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // These 16 letters sit 0x50 below their lower forms: Ї 0x407 becomes ї 0x457.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c == 0x490) return 0x491;
  return c;
}

namespace {
template <typename F>
std::string MapChars(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    size_t start = pos;
    char32_t cp = Utf8Next(s, pos);
    // Uses the same test as IsValidUtf8. Copying the original byte keeps bad input byte for byte
    // instead of re-encoding it as a two-byte code point.
    if (cp >= 0x80 && pos - start == 1) {
      out += s[start];  // keep invalid bytes as they are
    } else {
      Utf8Append(out, f(cp));
    }
  }
  return out;
}
}  // namespace

std::string Utf8Upper(std::string_view s) { return MapChars(s, UpperChar); }
std::string Utf8Lower(std::string_view s) { return MapChars(s, LowerChar); }

// When one text runs out while all folded code points matched, the longer text sorts after: "ab"
// against "A" gives 1.
int CompareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca = LowerChar(Utf8Next(a, i));
    char32_t cb = LowerChar(Utf8Next(b, j));
    // Order is by folded code-point value, not by any locale.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

size_t HashText(std::string_view s) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over folded code points
  for (size_t pos = 0; pos < s.size();) {
    // Folding with the same LowerChar and decoding as CompareText makes equal-comparing texts hash
    // equally. All four bytes of each code point are mixed in, low byte first.
    char32_t c = LowerChar(Utf8Next(s, pos));
    for (int k = 0; k < 4; ++k) {
      h ^= (c >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return static_cast<size_t>(h);
}

namespace {
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
}  // namespace

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  size_t i = 0, j = 0;
  while (j < prefix.size()) {
    // s ending before the prefix is used up means no match.
    if (i >= s.size()) return false;
    if (LowerChar(Utf8Next(s, i)) != LowerChar(Utf8Next(prefix, j))) return false;
  }
  return true;
}

bool EndsWithText(std::string_view s, std::string_view suffix) {
  size_t n = Utf8Length(suffix);
  size_t len = Utf8Length(s);
  if (n > len) return false;
  // The last n code points of s are compared, with n taken from the suffix, so both sides hold the
  // same number of code points.
  return SameText(s.substr(Utf8Offset(s, len - n)), suffix);
}

size_t FindText(std::string_view haystack, std::string_view needle, size_t from) {
  // An empty needle matches at from itself, as long as from lies within the text or at its end.
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  for (size_t pos = from; pos < haystack.size();) {
    if (StartsWithText(haystack.substr(pos), needle)) return pos;
    // Steps one code point at a time, so a hit is tried only where a code point starts.
    Utf8Next(haystack, pos);
  }
  return std::string_view::npos;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without advancing, so the text comes back
  // unchanged.
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after the whole match, so hits never overlap: replacing "aa" by "b" in
    // "aaa" gives "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::vector<std::string_view> SplitView(std::string_view s, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t end = s.find(separator, start);
    // The final piece runs to the end, so a trailing separator leaves an empty last piece.
    pieces.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace vexa
