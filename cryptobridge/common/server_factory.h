#pragma once
// The class factory a server module hands out from DllGetClassObject: one
// per kind, making objects through the module's `make` function (null for
// a kind the module does not serve).

#include "cryptobridge/common/crypto_kinds.h"
#include "frame/plugin_abi.h"

namespace vexa::crypto {

using MakeServerObject = IVexaUnknown* (*)(CryptoKind kind);

// What DllGetClassObject answers for `clsid`: a factory of the kind with
// that class identifier, or CLASS_E_CLASSNOTAVAILABLE.
HResult GetServerClassObject(const Guid* clsid, const Guid* iid, void** out, MakeServerObject make);

}  // namespace vexa::crypto
