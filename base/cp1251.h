#pragma once
// Windows-1251, the code page of the program's data files, and KOI8-R for
// e-mail texts. Conversion happens at the file boundary; inside the program
// text is UTF-8.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa {

class EEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The code point of a Windows-1251 byte. Every byte has one: the single
// unassigned byte 0x98 maps to U+0098, so all 256 bytes survive a round trip.
char32_t Cp1251ToUnicode(unsigned char b);
// The byte for a code point, or -1 when Windows-1251 cannot hold it.
int UnicodeToCp1251(char32_t cp);

// Windows-1251 bytes to UTF-8.
std::string Cp1251ToUtf8(std::string_view bytes);

enum class UnmappablePolicy {
  Error,              // throw EEncodingError naming the character
  CharacterReference  // write "&#N;" (for XML output)
};

// UTF-8 to Windows-1251 bytes. Invalid UTF-8 bytes are taken as Windows-1251
// bytes already, so text that was never decoded passes through unchanged.
std::string Utf8ToCp1251(std::string_view utf8, UnmappablePolicy policy = UnmappablePolicy::Error);

// Reads a plain text file's content: UTF-8 when valid (a BOM is dropped),
// Windows-1251 otherwise. Returns UTF-8.
std::string DecodePlainText(std::string_view bytes);

// E-mail texts: the 64 letters А..я become their KOI8-R bytes; every other
// character is written as in Windows-1251 (Ё and ё included).
std::string ToKoi8(std::string_view utf8);

}  // namespace vexa
