#pragma once
// Signatures, checks, encryption and time stamps of the crypto server.

#include <string>
#include <vector>

#include "cryptobridge/server/cert_store.h"

namespace vexa::crypto::server {

struct SignOptions {
  bool validate = true;  // check the signer's chain against the store first
};
// A detached CMS signature in DER over `content`, with the signing time and
// the signer's certificate.
std::string SignDetached(const TCertStore& store, X509* cert, EVP_PKEY* key, const std::string& content,
                         const SignOptions& options, const CertStack* extraCerts = nullptr);
// Throws with the reason when `cert` does not chain to a trusted root (and,
// with `crls`, when it is revoked).
void ValidateCertificate(const TCertStore& store, X509* cert, bool crls);

struct VerifyOptions {
  bool testRevocations = true;
  bool testRoot = true;
  std::string keyUsageIds;
  std::vector<std::string> extraTrust;  // the checker's trust list file
  std::vector<std::string> extraChain;  // the checker's cross certificates
};
// Checks the detached signature; gives the signers' certificates. Throws a
// clear text when the content was changed, the chain or a CRL refuses it.
std::vector<X509Ptr> VerifyDetached(const TCertStore& store, const std::string& content,
                                    const std::string& signature, const VerifyOptions& options);
// The signers' certificates of a signature file, without checking it.
std::vector<X509Ptr> SignerCertificates(const std::string& signature);

std::string EncryptFor(const std::vector<X509Ptr>& recipients, const std::string& content);
// Decrypts with `cert` and its key, or with any certificate of "my" whose
// key opens the message when `certId` is empty.
std::string DecryptWithStore(const TCertStore& store, const std::string& message, const std::string& certId);

// Adds an RFC 3161 time stamp of the (first) signer's signature value,
// obtained from `tsaUrl`, as the unsigned attribute timeStampToken.
// Without `secondary`, a signature that already carries one is refused.
std::string AddTimeStamp(const std::string& signature, const std::string& tsaUrl, bool secondary);

}  // namespace vexa::crypto::server
