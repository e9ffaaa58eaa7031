// The host's input: the bytes as a JSON text, and as a frame stream read in
// pieces whose size the first byte chooses, whose body is then handled as a
// request against echo servers (argument conversion included). Beyond "no
// crash": the frame reader never takes more than the announced body, a
// body it returns parses or fails with EJsonError only, the reply escaping
// decodes back to the text it was given, and a reply is one field wrapped
// as the host promises.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cryptobridge/host/json_reader.h"
#include "cryptobridge/host/native_messaging.h"
#include "cryptobridge/testserver/echo_servers.h"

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

// Echo servers for the kinds that have them; the others are unavailable.
const ServerSources& EchoSources() {
  static const vexa::TSettingsStore noRegistry("/nonexistent/user.ini", "/nonexistent/machine.ini");
  static const ServerSources sources{
      [](std::string_view name, const vexa::Guid& iid) -> void* {
        vexa::IVexaUnknown* o = name == "signer"    ? static_cast<vexa::IVexaUnknown*>(testserver::NewEchoSigner())
                                : name == "helper"  ? static_cast<vexa::IVexaUnknown*>(testserver::NewEchoHelper())
                                : name == "checker" ? static_cast<vexa::IVexaUnknown*>(testserver::NewEchoChecker())
                                                    : nullptr;
        void* out = nullptr;
        if (o) {
          o->AddRef();
          o->QueryInterface(iid, &out);
          o->Release();
        }
        return out;
      },
      &noRegistry};
  return sources;
}

void CheckReply(const std::string& reply) {
  bool res = reply.rfind("{\"res\":\"", 0) == 0, error = reply.rfind("{\"error\":\"", 0) == 0;
  if ((!res && !error) || reply.size() < 10 || reply.compare(reply.size() - 2, 2, "\"}") != 0) std::abort();
  if (reply.size() > kMaxReplyBytes) std::abort();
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
    try {
      CheckReply(HandleRequest(body, EchoSources()));
    } catch (const std::exception&) {
      // Malformed input, a value that does not convert or a server failure:
      // the host ends without a reply.
    }
  } catch (const EFrameError&) {
    if (taken > size) std::abort();
  }
  return 0;
}
