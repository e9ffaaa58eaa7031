/*
 * Wraps the OpenSSL calls the server uses. It turns the library's error queue into exception text,
 * reads and writes whole files, and moves bytes in and out of memory BIOs. It reads certificates
 * and CMS messages from PEM or DER. It renders certificate names, dates, SHA-1 thumbprints and
 * SHA-256 key ids as text. Objects are held in the smart pointers of ossl.h, each freed with its
 * matching OpenSSL function.
 */
#include "cryptobridge/server/ossl.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/cms.h>

#include <cstdio>
#include <ctime>

#include "base/fs_util.h"
#include "base/utf8.h"

namespace vexa::crypto::server {

// The stack frees every member with X509_free when it dies, so Add takes an extra reference and
// the X509Ptr keeps its own.
void CertStack::Add(const X509Ptr& cert) {
  X509_up_ref(cert.get());
  sk_X509_push(p, cert.get());
}

// Drains the thread's OpenSSL error queue, oldest first, joining the reasons with "; ". A code
// with no reason string shows as its number.
std::string SslReasons() {
  std::string out;
  const char* data = nullptr;
  int flags = 0;
  while (unsigned long e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    const char* reason = ERR_reason_error_string(e);
    if (!out.empty()) out += "; ";
    out += reason ? reason : "error " + std::to_string(e);
    // The detail, such as the certificate check's own verdict.
    if ((flags & ERR_TXT_STRING) && data && *data) out += std::string(" (") + data + ")";
  }
  return out;
}

void ThrowSsl(const std::string& what) {
  // The reasons are read before the throw, so the queue is empty afterwards; with none queued, the
  // text is what alone.
  std::string reasons = SslReasons();
  throw std::runtime_error(reasons.empty() ? what : what + ": " + reasons);
}

std::string LocalPath(std::string_view path) {
  std::string p(path);
  if (StartsWithText(p, "file:///")) p = p.substr(7);
  else if (StartsWithText(p, "file:")) p = p.substr(5);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string ReadFileBytes(const std::string& path) {
  std::string content;
  if (!ReadWholeFile(path, content)) throw std::runtime_error("Не удалось прочитать файл " + path);
  return content;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  if (!WriteFileSafely(path, bytes)) throw std::runtime_error("Не удалось записать файл " + path);
}

BioPtr MemBio(std::string_view bytes) {
  // BIO_new_mem_buf makes a read-only BIO over the caller's bytes without copying them, so bytes
  // must outlive the BIO.
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!bio) ThrowSsl("Нет памяти");
  return bio;
}

std::string BioBytes(BIO* bio) {
  char* data = nullptr;
  // Copies the data held by a memory BIO, and an empty BIO gives an empty string.
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::vector<X509Ptr> ParseCertificates(std::string_view bytes) {
  std::vector<X509Ptr> certs;
  // Any "-----BEGIN" marker means PEM, read until no certificate follows. Otherwise one DER
  // certificate is read and any trailing bytes are ignored.
  if (bytes.find("-----BEGIN") != std::string_view::npos) {
    BioPtr bio = MemBio(bytes);
    while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(c);
  } else {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (X509* c = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) certs.emplace_back(c);
  }
  // The PEM loop ends with a failed read that leaves an error queued, and bad DER leaves one too.
  // Clearing keeps these out of a later ThrowSsl. Unparsable input gives an empty vector, not an
  // exception.
  ERR_clear_error();
  return certs;
}

// Writes two digits per byte, high nibble first, so 0x3A gives "3A" and the output is 2 * size
// characters long.
std::string HexUpper(const unsigned char* data, size_t size) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string Thumbprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // SHA-1 gives 20 bytes, hence 40 hex digits.
  if (!X509_digest(cert, EVP_sha1(), md, &n)) ThrowSsl("Не удалось вычислить отпечаток сертификата");
  return HexUpper(md, n);
}

std::string KeyId(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the DER of the public key structure. That DER is the same
  // for a private key and for its certificate's public key, so both hash to one id. SHA-256 gives
  // 32 bytes, hence 64 hex digits.
  int len = i2d_PUBKEY(key, &der);
  if (len <= 0) ThrowSsl("Не удалось прочитать открытый ключ");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(der, static_cast<size_t>(len), md, &n, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  return HexUpper(md, n);
}

// X509_get0_pubkey gives a borrowed key, which is not freed here.
std::string KeyIdOf(X509* cert) { return KeyId(X509_get0_pubkey(cert)); }

namespace {

std::string NameText(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // RFC 2253 order puts the last name part first, so "/CN=A/O=B" prints "O=B,CN=A". Dropping
  // ASN1_STRFLGS_ESC_MSB leaves UTF-8 bytes above 0x7F as they are instead of escaping them.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  return BioBytes(bio.get());
}

std::string NameCommonName(const X509_NAME* name) {
  // Starting at -1 finds the first CN entry. When there is none, or it cannot be turned into
  // UTF-8, the whole name is given instead.
  int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at < 0) return NameText(name);
  unsigned char* utf8 = nullptr;
  int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  if (len < 0) return NameText(name);
  std::string out(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
  OPENSSL_free(utf8);
  return out;
}

}  // namespace

std::string SubjectText(X509* cert) { return NameText(X509_get_subject_name(cert)); }
std::string CommonName(X509* cert) { return NameCommonName(X509_get_subject_name(cert)); }
std::string IssuerText(X509* cert) { return NameText(X509_get_issuer_name(cert)); }
std::string IssuerCommonName(X509* cert) { return NameCommonName(X509_get_issuer_name(cert)); }

std::string DateText(const ASN1_TIME* t) {
  struct tm tm {};
  // ASN1_TIME_to_tm fills UTC fields, with months counted from 0 and years from 1900, hence the +1
  // and the +1900.
  if (!ASN1_TIME_to_tm(t, &tm)) return "";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

std::string PemOf(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return BioBytes(bio.get());
}

CmsPtr ReadCms(const std::string& bytes, const std::string& what) {
  BioPtr bio = MemBio(bytes);
  // As in ParseCertificates, the "-----BEGIN" marker alone selects PEM, and what names the input
  // in the error text.
  CmsPtr cms(bytes.find("-----BEGIN") != std::string::npos ? PEM_read_bio_CMS(bio.get(), nullptr, nullptr, nullptr)
                                                              : d2i_CMS_bio(bio.get(), nullptr));
  if (!cms) ThrowSsl(what + ": это не сообщение CMS/PKCS#7");
  return cms;
}

std::string CmsDer(CMS_ContentInfo* cms) {
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!i2d_CMS_bio(out.get(), cms)) ThrowSsl("Не удалось записать сообщение CMS");
  return BioBytes(out.get());
}

}  // namespace vexa::crypto::server
