/*
 * Implements CMS detached signing, signature checking, encryption, decryption and RFC 3161 time
 * stamping with OpenSSL, taking roots, intermediates, revocation lists and keys from a TCertStore.
 * Signatures and encrypted messages enter and leave as DER byte strings: each operation parses its
 * input with ReadCms, works on the CMS structure, and re-encodes it with CmsDer. VerifyDetached
 * checks through CMS_verify and then re-reads the signers with SignerCertificates to apply the
 * key-usage filter. AddTimeStamp reparses a finished signature, so it runs after SignDetached.
 * Failures are thrown as std::runtime_error with user-facing text, and OpenSSL reasons are
 * appended where helpful.
 */
#include "cryptobridge/server/cms_ops.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ts.h>

#include "cryptobridge/server/net.h"

namespace vexa::crypto::server {

namespace {

// Chooses the message from the reason of the newest queued OpenSSL error, but only when that error
// comes from the CMS library; errors from any other library fall through to the generic message at
// the end.
[[noreturn]] void ThrowVerifyFailure() {
  // Peeking leaves the queue intact, so SslReasons on the next line can still render the full set
  // of reasons.
  unsigned long e = ERR_peek_last_error();
  int reason = ERR_GET_LIB(e) == ERR_LIB_CMS ? ERR_GET_REASON(e) : 0;
  std::string reasons = SslReasons();
  // Both reasons mean the digest or signature no longer matches the bytes, so the text blames a
  // changed or damaged file rather than the certificate.
  if (reason == CMS_R_CONTENT_VERIFY_ERROR || reason == CMS_R_VERIFICATION_FAILURE)
    throw std::runtime_error("Подпись недействительна: файл изменён после подписания или подпись повреждена");
  if (reason == CMS_R_CERTIFICATE_VERIFY_ERROR)
    throw std::runtime_error("Подпись недействительна: сертификат подписавшего не прошёл проверку (" + reasons + ")");
  throw std::runtime_error("Подпись недействительна" + (reasons.empty() ? std::string() : ": " + reasons));
}

}  // namespace

// Builds the store's trusted roots (with CRLs when `crls` is set) and an untrusted stack of "ca"
// intermediates, then lets X509_verify_cert construct and check the chain for `cert`.
void ValidateCertificate(const TCertStore& store, X509* cert, bool crls) {
  StorePtr trusted = store.VerifyStore({}, crls, nullptr);
  CertStack chain;
  store.AddChainCerts(chain, {});
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, trusted.get(), cert, chain.p);
  int ok = X509_verify_cert(ctx);
  // The error code lives in the context, so it must be read before the context is freed on the
  // next line.
  int err = X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  // Clears whatever the chain build queued, so those entries cannot leak into the reason text of a
  // later, unrelated error.
  ERR_clear_error();
  if (ok != 1)
    throw std::runtime_error("Сертификат «" + CommonName(cert) + "» не прошёл проверку: " +
                             X509_verify_cert_error_string(err));
}

// When validation is requested, the signer is always checked with revocation lists. CMS_DETACHED
// leaves the content out of the output. CMS_BINARY signs the bytes exactly as given, with no MIME
// line-ending conversion. CMS_NOSMIMECAP omits the SMIMECapabilities attribute. Any `extraCerts`
// are embedded beside the signer's certificate.
std::string SignDetached(const TCertStore& store, X509* cert, EVP_PKEY* key, const std::string& content,
                         const SignOptions& options, const CertStack* extraCerts) {
  if (options.validate) ValidateCertificate(store, cert, true);
  BioPtr in = MemBio(content);
  // Signed attributes: content type, message digest and the signing time.
  CmsPtr cms(CMS_sign(cert, key, extraCerts ? extraCerts->p : nullptr, in.get(),
                      CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP));
  if (!cms) ThrowSsl("Не удалось подписать файл");
  return CmsDer(cms.get());
}

// The signature is parsed first, so a malformed file fails before any store work is done.
// `extraTrust` and `extraChain` extend the store's roots and its "ca" intermediates for this check
// only.
std::vector<X509Ptr> VerifyDetached(const TCertStore& store, const std::string& content,
                                    const std::string& signature, const VerifyOptions& options) {
  CmsPtr cms = ReadCms(signature, "Файл подписи");
  StorePtr trusted = store.VerifyStore(options.extraTrust, options.testRevocations, nullptr);
  CertStack untrusted;
  store.AddChainCerts(untrusted, options.extraChain);
  BioPtr in = MemBio(content);
  // With testRoot false, flags become CMS_BINARY|CMS_NO_SIGNER_CERT_VERIFY. Only the signature and
  // content digest are then checked, and the signer's chain, including CRLs, is skipped.
  unsigned flags = CMS_BINARY | (options.testRoot ? 0u : static_cast<unsigned>(CMS_NO_SIGNER_CERT_VERIFY));
  if (CMS_verify(cms.get(), untrusted.p, trusted.get(), in.get(), nullptr, flags) != 1) ThrowVerifyFailure();
  // The signature is parsed a second time to get the signer certificates in signer order for the
  // key-usage check and the result.
  std::vector<X509Ptr> signers = SignerCertificates(signature);
  for (const X509Ptr& s : signers)
    if (!HasKeyUsage(s.get(), options.keyUsageIds))
      throw std::runtime_error("Сертификат «" + CommonName(s.get()) + "» не предназначен для указанного назначения");
  return signers;
}

// Each SignerInfo gets at most one certificate: the first embedded one that
// CMS_SignerInfo_cert_cmp matches to it. A signer whose certificate is not embedded is skipped, so
// the result can be shorter than the signer count, and indexes into it follow that shorter list.
std::vector<X509Ptr> SignerCertificates(const std::string& signature) {
  CmsPtr cms = ReadCms(signature, "Файл подписи");
  std::vector<X509Ptr> out;
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  STACK_OF(X509)* certs = CMS_get1_certs(cms.get());
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, i);
    for (int j = 0; j < sk_X509_num(certs); ++j) {
      X509* c = sk_X509_value(certs, j);
      if (CMS_SignerInfo_cert_cmp(si, c) == 0) {
        // CMS_get1_certs returns a stack of references that pop_free releases below, so the kept
        // certificate takes its own reference for the X509Ptr.
        X509_up_ref(c);
        out.emplace_back(c);
        break;
      }
    }
  }
  sk_X509_pop_free(certs, X509_free);
  ERR_clear_error();
  return out;
}

// Every recipient gets a key-transport entry for one AES-256-CBC content key. An empty list is
// refused because such a message could never be decrypted.
std::string EncryptFor(const std::vector<X509Ptr>& recipients, const std::string& content) {
  if (recipients.empty()) throw std::runtime_error("Не указан ни один сертификат получателя");
  CertStack stack;
  for (const X509Ptr& c : recipients) stack.Add(c);
  BioPtr in = MemBio(content);
  CmsPtr cms(CMS_encrypt(stack.p, in.get(), EVP_aes_256_cbc(), CMS_BINARY));
  if (!cms) ThrowSsl("Не удалось зашифровать файл");
  return CmsDer(cms.get());
}

// Candidates are either the single certificate named by `certId` (Find with needKey, which limits
// it to "my") or every "my" certificate whose key is in the store. The first candidate that
// appears among the key-transport recipients is used. A decryption failure with that key is thrown
// at once and no later candidate is tried.
std::string DecryptWithStore(const TCertStore& store, const std::string& message, const std::string& certId) {
  CmsPtr cms = ReadCms(message, "Зашифрованный файл");
  std::vector<StoredCert> candidates;
  if (!certId.empty()) {
    candidates.push_back(store.Find(certId, true));
  } else {
    for (StoredCert& s : store.List("my"))
      if (s.hasKey) candidates.push_back(std::move(s));
  }
  for (const StoredCert& c : candidates) {
    // Only a certificate named among the recipients is tried with its key.
    bool recipient = false;
    STACK_OF(CMS_RecipientInfo)* ris = CMS_get0_RecipientInfos(cms.get());
    for (int i = 0; i < sk_CMS_RecipientInfo_num(ris) && !recipient; ++i) {
      CMS_RecipientInfo* ri = sk_CMS_RecipientInfo_value(ris, i);
      recipient = CMS_RecipientInfo_type(ri) == CMS_RECIPINFO_TRANS &&
                  CMS_RecipientInfo_ktri_cert_cmp(ri, c.cert.get()) == 0;
    }
    if (!recipient) continue;
    KeyPtr key = store.LoadKey(c.cert.get());
    BioPtr out(BIO_new(BIO_s_mem()));
    // Passing the certificate makes OpenSSL decrypt only the recipient entry that matches it.
    if (CMS_decrypt(cms.get(), key.get(), c.cert.get(), nullptr, out.get(), CMS_BINARY) != 1)
      ThrowSsl("Не удалось расшифровать файл");
    return BioBytes(out.get());
  }
  // Leaves no queued OpenSSL error behind the thrown message.
  ERR_clear_error();
  throw std::runtime_error(certId.empty() ? "Файл зашифрован не для сертификатов этого хранилища"
                                          : "Файл зашифрован не для указанного сертификата");
}

// Stamps only the first SignerInfo. The stamped value is the SHA-256 of that signer's signature
// octets, not the content. The request asks for the TSA certificate and carries a fresh nonce, and
// the reply must echo this request's version, imprint and nonce before its token is attached.
std::string AddTimeStamp(const std::string& signature, const std::string& tsaUrl, bool secondary) {
  if (tsaUrl.empty()) throw std::runtime_error("Не указан адрес службы штампов времени");
  CmsPtr cms = ReadCms(signature, "Файл подписи");
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  if (sk_CMS_SignerInfo_num(infos) < 1) throw std::runtime_error("В файле подписи нет подписей");
  CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, 0);
  // With `secondary`, a further token is appended beside any existing one instead of refusing.
  if (!secondary && CMS_unsigned_get_attr_by_NID(si, NID_id_smime_aa_timeStampToken, -1) >= 0)
    throw std::runtime_error("Подпись уже содержит штамп времени");

  ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  EVP_Digest(ASN1_STRING_get0_data(value), static_cast<size_t>(ASN1_STRING_length(value)), md, &mdLen,
             EVP_sha256(), nullptr);

  TS_REQ* req = TS_REQ_new();
  TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
  X509_ALGOR* algo = X509_ALGOR_new();
  // The SHA-256 algorithm identifier is given explicit NULL parameters. The TS_REQ setters below
  // store copies, which is why the local algorithm, imprint and nonce are freed right after being
  // set.
  X509_ALGOR_set0(algo, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
  TS_MSG_IMPRINT_set_algo(imprint, algo);
  TS_MSG_IMPRINT_set_msg(imprint, md, static_cast<int>(mdLen));
  TS_REQ_set_version(req, 1);
  TS_REQ_set_msg_imprint(req, imprint);
  TS_REQ_set_cert_req(req, 1);
  unsigned char nonceBytes[8];
  RAND_bytes(nonceBytes, sizeof nonceBytes);
  // Clearing the top bit keeps the positive INTEGER at eight content bytes without a leading zero
  // pad; a first byte of 0xC3 becomes 0x43.
  nonceBytes[0] &= 0x7F;
  ASN1_INTEGER* nonce = ASN1_INTEGER_new();
  BIGNUM* bn = BN_bin2bn(nonceBytes, sizeof nonceBytes, nullptr);
  BN_to_ASN1_INTEGER(bn, nonce);
  BN_free(bn);
  TS_REQ_set_nonce(req, nonce);
  ASN1_INTEGER_free(nonce);
  X509_ALGOR_free(algo);
  TS_MSG_IMPRINT_free(imprint);
  unsigned char* der = nullptr;
  int derLen = i2d_TS_REQ(req, &der);
  // A failed encoding, where derLen is negative, yields an empty query.
  std::string query(reinterpret_cast<char*>(der), static_cast<size_t>(derLen > 0 ? derLen : 0));
  OPENSSL_free(der);

  std::string answer;
  try {
    answer = PostToAddress(tsaUrl, query, "application/timestamp-query");
  } catch (...) {
    // `req` is a raw pointer that the reply check still needs, so a network failure must free it
    // here before rethrowing.
    TS_REQ_free(req);
    throw;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(answer.data());
  TS_RESP* resp = d2i_TS_RESP(nullptr, &p, static_cast<long>(answer.size()));
  if (!resp) {
    TS_REQ_free(req);
    ThrowSsl("Служба штампов времени вернула не ответ RFC 3161");
  }
  // The answer must be for this request (imprint and nonce); the stamp's
  // own signature is the business of whoever checks the signature later.
  TS_VERIFY_CTX* vctx = TS_REQ_to_TS_VERIFY_CTX(req, nullptr);
  // The verify context takes the imprint and nonce from `req`, so `req` is freed only after the
  // response has been checked.
  TS_VERIFY_CTX_set_flags(vctx, TS_VFY_VERSION | TS_VFY_IMPRINT | TS_VFY_NONCE);
  int ok = TS_RESP_verify_response(vctx, resp);
  TS_VERIFY_CTX_free(vctx);
  TS_REQ_free(req);
  if (ok != 1) {
    TS_RESP_free(resp);
    ThrowSsl("Штамп времени не соответствует запросу");
  }
  unsigned char* token = nullptr;
  // The token is the TSA's PKCS#7 SignedData. Its DER becomes the attribute value.
  int tokenLen = i2d_PKCS7(TS_RESP_get_token(resp), &token);
  TS_RESP_free(resp);
  if (tokenLen <= 0) ThrowSsl("Служба штампов времени не выдала штамп");
  // The add1 call copies the bytes, so the token buffer can be freed right after.
  int added = CMS_unsigned_add1_attr_by_NID(si, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, token, tokenLen);
  OPENSSL_free(token);
  if (!added) ThrowSsl("Не удалось добавить штамп времени к подписи");
  // Only an unsigned attribute changed, so the existing signature value stays valid over the
  // re-encoded structure.
  return CmsDer(cms.get());
}

}  // namespace vexa::crypto::server
