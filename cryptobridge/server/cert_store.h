#pragma once
// The per-user certificate store of the crypto server: a folder (the value
// "Folder" under "Software\Tarmilon\VexaCrypt\Store" in the settings store,
// else <local data>/Tarmilon/VexaCrypt/store) with subfolders
//   my/      the user's certificates (<THUMBPRINT>.pem)
//   others/  other people's certificates (recipients of encryption)
//   ca/      intermediate certificates used to build chains
//   trust/   trusted roots
//   crl/     revocation lists (PEM or DER)
//   keys/    private keys, encrypted PKCS#8 PEM named by the SHA-256 of the
//            public key, so a key is paired with its certificate whatever
//            the order in which they arrive
// Keys are written only encrypted (AES-256-CBC) and read only with the
// store's password. The password lives in a file named by the value
// "PasswordFile" of the same settings key; that file must belong to the
// user and be closed to everyone else, or it is refused. Nothing here logs
// or returns a password or a key.

#include <string>
#include <string_view>
#include <vector>

#include "cryptobridge/server/ossl.h"

namespace vexa::crypto::server {

inline constexpr std::string_view kStoreSettingsKey = "Software\\Tarmilon\\VexaCrypt\\Store";

struct StoredCert {
  X509Ptr cert;
  std::string thumbprint;
  std::string file;
  bool hasKey = false;
};

class TCertStore {
 public:
  // The store the settings name.
  static TCertStore FromSettings();
  TCertStore(std::string folder, std::string passwordFile);

  const std::string& Root() const { return root_; }
  // The subfolder, created when missing, with a trailing "/".
  std::string Folder(std::string_view sub) const;
  std::vector<StoredCert> List(std::string_view sub) const;

  // A certificate of "my" (and of "others" unless `needKey`) by thumbprint
  // (hex, any case, blanks ignored) or by common name (without regard to
  // case; must be unique). Throws a clear error when none or several match.
  StoredCert Find(std::string_view id, bool needKey) const;
  // The private key of a certificate of "my", decrypted with the password.
  KeyPtr LoadKey(X509* cert) const;
  void SaveKey(EVP_PKEY* key) const;
  // Writes the certificate into `sub`; returns its thumbprint.
  std::string Install(X509* cert, std::string_view sub) const;

  // Trusted roots (plus `extraTrust` files), intermediates of "ca" (plus
  // `extraChain` files) and, when `withCrls`, every revocation list of
  // "crl" (checking switched on only when there is one).
  StorePtr VerifyStore(const std::vector<std::string>& extraTrust, bool withCrls, bool* crlsLoaded) const;
  void AddChainCerts(CertStack& stack, const std::vector<std::string>& extraChain) const;

 private:
  std::string Password() const;
  std::string KeyFile(const std::string& keyId) const;

  std::string root_;
  std::string passwordFile_;
};

// True when `cert` carries one of the extended key usages listed in `ids`
// (dotted OIDs separated by ";" or ","); an empty list admits every one.
bool HasKeyUsage(X509* cert, std::string_view ids);

}  // namespace vexa::crypto::server
