// The echo servers as a module the object registry can name.

#include "cryptobridge/common/server_factory.h"
#include "cryptobridge/testserver/echo_servers.h"

namespace {

// Maps the requested kind to a new echo object; any kind other than the three listed gets nullptr.
vexa::IVexaUnknown* MakeEcho(vexa::crypto::CryptoKind kind) {
  using vexa::crypto::CryptoKind;
  namespace t = vexa::crypto::testserver;
  if (kind == CryptoKind::Signer) return t::NewEchoSigner();
  if (kind == CryptoKind::Checker) return t::NewEchoChecker();
  if (kind == CryptoKind::Helper) return t::NewEchoHelper();
  return nullptr;
}

}  // namespace

// Hands the caller one constant text of name={class id} lines, each ending in a newline; no memory
// is allocated.
extern "C" void DllGetOleClasses(const char** classes) {
  *classes = "signer={7DFEA2B5-87AB-4AF9-907E-693A4CD54455}\nchecker={D7FB500A-24A6-4BF5-AFF2-A99462124A7A}\n"
             "helper={09323ED3-7E96-4B91-A79B-96DC40EC819D}\n";
}

extern "C" vexa::HResult DllGetClassObject(const vexa::Guid* clsid, const vexa::Guid* iid, void** out) {
  // The lookup and checks live in GetServerClassObject; MakeEcho only builds the object once a
  // kind is chosen.
  return vexa::crypto::GetServerClassObject(clsid, iid, out, MakeEcho);
}
