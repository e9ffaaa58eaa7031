// The host's input: the bytes as a JSON text, and as a frame stream read in
// pieces whose size the first byte chooses. Beyond "no crash": the frame
// reader never takes more than the announced body, a body it returns parses
// or fails with EJsonError only, and the reply escaping decodes back to the
// text it was given.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cryptobridge/host/json_reader.h"
#include "cryptobridge/host/native_messaging.h"

using namespace vexa::crypto;

namespace {

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      c = s[++i];
      c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ParseJson(text);
  } catch (const EJsonError&) {
  }

  size_t piece = size ? data[0] % 7 + 1 : 1;
  size_t taken = 0;
  ByteReader reader = [&](char* buf, size_t want) -> long {
    size_t n = std::min({want, piece, size - taken});
    std::memcpy(buf, data + taken, n);
    taken += n;
    return static_cast<long>(n);
  };
  try {
    std::string body = ReadFrame(reader);
    if (taken != 4 + body.size()) std::abort();
    try {
      JsonValue v = ParseJson(body);
      if (v.type == JsonValue::Type::Object)
        for (const auto& f : v.fields)
          if (f.value.type == JsonValue::Type::String && Unescape(EscapeReplyText(f.value.text)) != f.value.text)
            std::abort();
    } catch (const EJsonError&) {
    }
  } catch (const EFrameError&) {
    if (taken > size) std::abort();
  }
  return 0;
}
