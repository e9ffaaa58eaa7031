#pragma once
// Small owners and helpers over OpenSSL 3 for the crypto server: every
// failure becomes an exception whose text says what failed, followed by the
// library's own reason.

#include <openssl/bio.h>
#include <openssl/pem.h>  // before cms.h, which declares its PEM functions only then
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::crypto::server {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;

struct CertStack {
  STACK_OF(X509)* p = sk_X509_new_null();
  CertStack() = default;
  CertStack(const CertStack&) = delete;
  CertStack& operator=(const CertStack&) = delete;
  ~CertStack() { sk_X509_pop_free(p, X509_free); }
  void Add(const X509Ptr& cert);  // adds one more reference
};

// "what: reason" with the library's queued reasons (the queue is emptied).
[[noreturn]] void ThrowSsl(const std::string& what);
// The queued reasons, emptied; "" when none.
std::string SslReasons();

// Local paths as pages write them: "file:" addresses, "\" separators.
std::string LocalPath(std::string_view path);

std::string ReadFileBytes(const std::string& path);
// Replaces the file safely (temporary file, fsync, rename); throws on failure.
void WriteFileBytes(const std::string& path, std::string_view bytes);

BioPtr MemBio(std::string_view bytes);
std::string BioBytes(BIO* bio);

// The certificates of a PEM (one or more) or DER text.
std::vector<X509Ptr> ParseCertificates(std::string_view bytes);
// The SHA-1 thumbprint in upper-case hex, as certificates are named here.
std::string Thumbprint(X509* cert);
// SHA-256 of the public key (upper-case hex): pairs a key with its certificate.
std::string KeyId(EVP_PKEY* key);
std::string KeyIdOf(X509* cert);
// "CN=..., O=..." (RFC 2253, UTF-8) and the common name alone (the whole
// name when it has none): of the subject and of the issuer.
std::string SubjectText(X509* cert);
std::string CommonName(X509* cert);
std::string IssuerText(X509* cert);
std::string IssuerCommonName(X509* cert);
// A certificate time as "DD.MM.YYYY" (UTC); "" when it cannot be read.
std::string DateText(const ASN1_TIME* t);
std::string PemOf(X509* cert);

// A CMS structure from DER or PEM bytes.
CmsPtr ReadCms(const std::string& bytes, const std::string& what);
std::string CmsDer(CMS_ContentInfo* cms);

std::string HexUpper(const unsigned char* data, size_t size);

}  // namespace vexa::crypto::server
