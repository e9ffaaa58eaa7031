// Any bytes as a template read for its markers, then a transfer between two
// forms carrying those markers.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "data/RepTransfer.h"
#include "fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vexa::fuzzing::Scratch().File("input.vrk");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vexa::TRefsForm dest, src;
  vexa::ReadTemplateMarkers(dest, path, "", "31.12.2010");
  vexa::ReadTemplateMarkers(src, path, "", "31.12.2009");
  src.SetValue("", 1, "T", 1, 1, "1.5");
  try {
    vexa::TransferForms(dest, src, true);
  } catch (const vexa::EDataError&) {
  }
  return 0;
}
