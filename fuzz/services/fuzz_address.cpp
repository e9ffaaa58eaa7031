// Addresses and file places as scripts and data files give them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/address.h"
#include "services/place_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vexa::TAddress a = vexa::ParseAddress(text);
  if (a.path.size() > text.size() + 1 || a.host.size() > text.size()) __builtin_trap();
  (void)vexa::PercentDecode(text);
  (void)vexa::UrlEncode(text);
  (void)vexa::DecodePlaceText(text);
  return 0;
}
