#pragma once
// The six crypto object kinds: the name a request gives ("object"), the
// plug-in class and MIME type a page embeds, and the server's interface and
// class identifiers.

#include <array>
#include <string_view>

#include "frame/com_base.h"

namespace vexa::crypto {

enum class CryptoKind { Signer, Checker, Zipfile, Helper, Cryptor, Enroll };

struct CryptoKindInfo {
  CryptoKind kind;
  const char* hostName;       // "signer"
  const char* pluginClass;    // "Tsigner"
  const char* mimeType;       // "tarmilon/x-vexaCrypt-signer"
  const char* interfaceName;  // "Isigner"
  Guid iid;
  Guid clsid;
};

// In the order signer, checker, zipfile, helper, cryptor, enroll.
const std::array<CryptoKindInfo, 6>& CryptoKinds();
const CryptoKindInfo& KindInfo(CryptoKind kind);
// By the request's "object" text, compared exactly; null when none.
const CryptoKindInfo* FindKindByHostName(std::string_view name);

}  // namespace vexa::crypto
