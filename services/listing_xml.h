#pragma once
// The XML documents of file listings and merged files. Texts are UTF-8 in
// the program; the declaration names windows-1251, the encoding the
// documents have when they are stored or sent (EncodeXmlCp1251 of
// base/xml_writer.h).

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// The declaration every listing starts with.
inline constexpr std::string_view kListingDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

// Declaration, "<root>", one "<item>path</item>" line per path, "</root>",
// lines joined by CR LF. Paths are escaped, so any file name gives a
// well-formed document.
std::string ListingXml(std::string_view root, std::string_view item, const std::vector<std::string>& paths);

// Declaration, "<merged>", one line per document (its XML declaration and
// leading CR and LF characters removed, inserted as it is), "</merged>".
std::string MergedXml(const std::vector<std::string>& documents);

// Removes the text from the first "<?xml" to the first "?>" when both are
// there, then leading CR and LF characters.
std::string StripXmlDeclaration(std::string_view text);

// Decodes the bytes of an XML document to UTF-8 text by its declared
// encoding: windows-1251 (or cp1251) is decoded, anything else taken as
// UTF-8; without a declaration, UTF-8 when valid and windows-1251 otherwise.
std::string XmlBytesToUtf8(std::string_view bytes);

}  // namespace vexa
