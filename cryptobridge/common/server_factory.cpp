/*
 * Finds the kind whose class identifier matches and hands out a factory for it. Each create call
 * asks `make` for a fresh object of that kind and queries it for the wanted interface.
 */
#include "cryptobridge/common/server_factory.h"

#include "frame/dispatch_error.h"

namespace vexa::crypto {

HResult GetServerClassObject(const Guid* clsid, const Guid* iid, void** out, MakeServerObject make) {
  *out = nullptr;
  // Null identifiers fail, with out already cleared.
  if (!clsid || !iid) return kEFail;
  for (const CryptoKindInfo& k : CryptoKinds()) {
    if (k.clsid != *clsid) continue;
    return HandOutClassFactory(*iid, out, [kind = k.kind, make](const Guid& wanted, void** object) {
      IVexaUnknown* made = make(kind);
      if (!made) return kClassEClassNotAvailable;
      // Holding a reference across QueryInterface and then releasing it leaves the object owned
      // only through the interface handed out; when the query fails, this Release can free it.
      made->AddRef();
      const HResult hr = made->QueryInterface(wanted, object);
      made->Release();
      return hr;
    });
  }
  return kClassEClassNotAvailable;
}

}  // namespace vexa::crypto
