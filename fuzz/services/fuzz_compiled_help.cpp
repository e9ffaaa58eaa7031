// A compiled-help container is a file from outside (an application's forms
// ship in one): opening any bytes as one must fail cleanly or give entries
// that read to their end and seek within their size.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "services/chm_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vexa::fuzzing::Scratch().File("input.chm");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* inner : {"/t/a.xml", "forms/f1.vrk", "/#SYSTEM", "/"}) {
    vexa::TStreamPtr s = vexa::OpenCompiledHelpStream(path, inner);
    if (!s) continue;
    char buf[4096];
    int64_t total = 0;
    try {
      for (size_t n; (n = s->Read(buf, sizeof buf)) > 0;) total += static_cast<int64_t>(n);
    } catch (const vexa::EStreamError&) {
      // a damaged entry fails its read with a message
    }
    if (total > s->Size()) __builtin_trap();
    if (s->Seek(0, vexa::SeekOrigin::Begin) != 0) __builtin_trap();
  }
  return 0;
}
