#pragma once
// The baseline of the reading benchmarks: expat parsing the same bytes with
// empty handlers and a stand-in single-byte table for "windows-1251", so a
// reader's cost can be given as a ratio to what the parser alone needs.

#include <expat.h>

#include <string>

namespace vexa::bench {

inline void ParseWithRawExpat(const std::string& doc) {
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUnknownEncodingHandler(
      p,
      [](void*, const XML_Char*, XML_Encoding* info) -> int {
        for (int b = 0; b < 256; ++b) info->map[b] = b < 0x80 ? b : 0x400 + (b & 0x3F);
        info->convert = nullptr;
        info->data = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
      },
      nullptr);
  XML_SetElementHandler(p, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
  XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
  XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1);
  XML_ParserFree(p);
}

}  // namespace vexa::bench
