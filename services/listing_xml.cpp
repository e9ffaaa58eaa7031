/*
 * Builds the listing and merged XML documents as CR LF joined text behind kListingDeclaration,
 * removes declarations from documents before merging them, and turns stored XML bytes into UTF-8
 * by the encoding their declaration names. DeclaredEncoding feeds XmlBytesToUtf8, which picks
 * Cp1251ToUtf8, the bytes unchanged, or DecodePlainText.
 */
#include "services/listing_xml.h"

#include "base/cp1251.h"
#include "base/utf8.h"
#include "base/xml_writer.h"

namespace vexa {
namespace {

// The value of encoding="..." in a leading declaration, "" when none.
std::string DeclaredEncoding(std::string_view bytes) {
  // Only the first 200 bytes are searched, so a declaration that does not close within them counts
  // as absent and the text goes to DecodePlainText.
  std::string_view head = bytes.substr(0, 200);
  size_t start = head.find("<?xml");
  size_t end = head.find("?>");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return "";
  std::string_view decl = head.substr(start, end - start);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  size_t quote = decl.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return "";
  // The closing quote must match the opening one: encoding="cp1251" yields cp1251.
  size_t close = decl.find(decl[quote], quote + 1);
  if (close == std::string_view::npos) return "";
  return std::string(decl.substr(quote + 1, close - quote - 1));
}

bool IsCp1251Name(std::string_view name) {
  return SameText(name, "windows-1251") || SameText(name, "cp1251") || SameText(name, "win-1251");
}

}  // namespace

std::string ListingXml(std::string_view root, std::string_view item, const std::vector<std::string>& paths) {
  std::string out(kListingDeclaration);
  out += "\r\n<" + std::string(root) + ">";
  for (const std::string& p : paths) {
    out += "\r\n<" + std::string(item) + ">" + EscapeXml(p) + "</" + std::string(item) + ">";
  }
  out += "\r\n</" + std::string(root) + ">";
  return out;
}

std::string StripXmlDeclaration(std::string_view text) {
  std::string s(text);
  size_t start = s.find("<?xml");
  size_t end = s.find("?>");
  // The + 2 takes "?>" itself; only the first "<?xml" and first "?>" are looked at.
  if (start != std::string::npos && end != std::string::npos && end > start) s.erase(start, end + 2 - start);
  size_t lead = s.find_first_not_of("\r\n");
  s.erase(0, lead == std::string::npos ? s.size() : lead);
  return s;
}

std::string MergedXml(const std::vector<std::string>& documents) {
  std::string out(kListingDeclaration);
  out += "\r\n<merged>";
  for (const std::string& d : documents) out += "\r\n" + StripXmlDeclaration(d);
  out += "\r\n</merged>";
  return out;
}

std::string XmlBytesToUtf8(std::string_view bytes) {
  std::string encoding = DeclaredEncoding(bytes);
  if (IsCp1251Name(encoding)) return Cp1251ToUtf8(bytes);
  // Any other declared name, utf-8 included, passes the bytes through without checking them.
  if (!encoding.empty()) return std::string(bytes);
  return DecodePlainText(bytes);
}

}  // namespace vexa
