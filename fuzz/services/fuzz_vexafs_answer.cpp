// An answer body of a vexafs server (or any file read through the address
// layer): loaded as a document, decoded by its declaration, read through the
// gzip and reverse layers in odd-sized pieces.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "services/dom_text.h"
#include "services/gzip_streams.h"
#include "services/listing_xml.h"
#include "services/reverse_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)vexa::LoadDomText(bytes);
  (void)vexa::XmlBytesToUtf8(bytes);
  (void)vexa::StripXmlDeclaration(bytes);
  try {
    vexa::TReverseStream reverse(
        std::make_unique<vexa::TUngzippedStream>(std::make_unique<vexa::TStringStream>(bytes)));
    char buf[97];
    size_t chunk = size % 97 + 1;
    while (reverse.Read(buf, chunk) > 0) {
    }
  } catch (const vexa::EStreamError&) {
    // damaged gzip data: zlib's message, no crash
  }
  std::string reversed = vexa::ReverseColValues(bytes);
  if (vexa::ReverseColValues(reversed) != bytes && bytes.find("</col>") == std::string::npos) __builtin_trap();
  return 0;
}
