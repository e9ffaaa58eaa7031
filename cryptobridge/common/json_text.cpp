/*
 * Turns arbitrary bytes into well-formed UTF-8, then into a quoted JSON string.
 */
#include "cryptobridge/common/json_text.h"

#include <cstdio>

#include "base/utf8.h"

namespace vexa::crypto {

std::string ValidUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the expected length. A stray continuation byte keeps length 1, fails
    // validation and is replaced on its own.
    if (c >= 0xC0) len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (c < 0x80 || (i + len <= s.size() && IsValidUtf8(s.substr(i, len)))) {
      out.append(s.substr(i, c < 0x80 ? 1 : len));
      i += c < 0x80 ? 1 : len;
    } else {
      // Inserts U+FFFD encoded as UTF-8. Advancing only one byte lets a valid sequence that
      // follows survive.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string JsonQuoted(std::string_view s) {
  std::string out = "\"";
  for (char c : ValidUtf8(s)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace vexa::crypto
