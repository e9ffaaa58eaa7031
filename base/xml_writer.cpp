/*
 * Escapes text for XML markup and converts UTF-8 to Windows-1251 for files written in that code
 * page.
 */
#include "base/xml_writer.h"

#include "base/cp1251.h"

namespace vexa {

std::string EscapeXml(std::string_view text) {
  std::string out;
  // Each character is examined once, so an inserted entity is never escaped again, and bytes of
  // UTF-8 sequences pass through unchanged.
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EncodeXmlCp1251(std::string_view utf8) {
  return Utf8ToCp1251(utf8, UnmappablePolicy::CharacterReference);
}

}  // namespace vexa
