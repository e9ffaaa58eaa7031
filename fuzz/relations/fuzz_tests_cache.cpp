// A cache file may be truncated or foreign: reading it must refuse it or
// give a tree, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "relations/RepTestsParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = "#TEST 1";
  std::string image = vexa::WriteTestsCache(*vexa::ParseTests(text), text);
  // Keep the valid header so the fuzzer reaches the block reader.
  image.resize(20);
  image.append(reinterpret_cast<const char*>(data), size);
  vexa::ReadTestsCache(image, text);
  return 0;
}
