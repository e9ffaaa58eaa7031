#pragma once
// Helpers for writing XML the way the program's files are written.

#include <string>
#include <string_view>

namespace vexa {

// The five escapes, "&" first so nothing is escaped twice:
// & -> &amp;  " -> &quot;  ' -> &apos;  < -> &lt;  > -> &gt;
std::string EscapeXml(std::string_view text);

// Text for a file declared "windows-1251": UTF-8 in, Windows-1251 bytes out,
// characters the code page cannot hold written as numeric character
// references so that nothing is lost. Apply it to text that is already
// escaped (references are only valid in escaped text).
std::string EncodeXmlCp1251(std::string_view utf8);

}  // namespace vexa
