// The six objects of the crypto server module xvexacrypt.so and its entry
// points. Paths arrive as pages write them ("file:" addresses and "\"
// separators are accepted); every failure returns a failure code whose
// description says what went wrong, and no text returned or raised ever
// carries a key or a password.

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>

#include <algorithm>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/settings.h"
#include "base/ui_services.h"
#include "base/utf8.h"
#include "base/work_folders.h"
#include "cryptobridge/common/server_factory.h"
#include "cryptobridge/common/server_object_base.h"
#include "cryptobridge/server/cert_chooser.h"
#include "cryptobridge/server/cert_store.h"
#include "cryptobridge/server/cms_ops.h"
#include "cryptobridge/server/files.h"
#include "cryptobridge/server/net.h"

namespace vexa::crypto::server {

namespace {

// Any value other than kCryptFalse counts as true, not just kCryptTrue.
bool True(CryptBool b) { return b != kCryptFalse; }

// One line per certificate: thumbprint, common name, subject, valid from,
// valid to (tab-separated); or the common names alone.
std::string CertLines(const std::vector<StoredCert>& certs, bool namesOnly) {
  std::string out;
  for (const StoredCert& s : certs) {
    // The separator goes before every entry but the first, so there is no trailing newline and an
    // empty list yields an empty string.
    if (!out.empty()) out += "\n";
    X509* c = s.cert.get();
    if (namesOnly) {
      out += CommonName(c);
    } else {
      out += s.thumbprint + "\t" + CommonName(c) + "\t" + SubjectText(c) + "\t" + DateText(X509_get0_notBefore(c)) +
             "\t" + DateText(X509_get0_notAfter(c));
    }
  }
  return out;
}

// Takes "my" and, with withOthers, "others". keyOnly drops certificates whose key is not in the
// store, and HasKeyUsage filters by extended key usage, where an empty list admits all.
std::vector<StoredCert> Certs(const TCertStore& store, std::string_view keyUsageIds, bool withOthers, bool keyOnly) {
  std::vector<StoredCert> out;
  for (const char* sub : {"my", "others"}) {
    // "others" is the last entry of the list, so breaking here only skips it.
    if (!withOthers && std::string_view(sub) == "others") break;
    for (StoredCert& s : store.List(sub))
      if ((!keyOnly || s.hasKey) && HasKeyUsage(s.cert.get(), keyUsageIds)) out.push_back(std::move(s));
  }
  return out;
}

// Find with needKey limits the signer to "my". A time stamp, when a URL is given, is added with
// secondary false to the freshly made signature.
std::string SignBytes(const TCertStore& store, const std::string& signer, bool validate, const std::string& content,
                      const std::string& tssUrl) {
  StoredCert cert = store.Find(signer, true);
  KeyPtr key = store.LoadKey(cert.cert.get());
  std::string sig = SignDetached(store, cert.cert.get(), key.get(), content, SignOptions{validate});
  if (!tssUrl.empty()) sig = AddTimeStamp(sig, tssUrl, false);
  return sig;
}

// The caller's key is appended directly to kReportsSettingsKey, with no separator added.
std::string SettingsKey(const std::string& key) { return std::string(kReportsSettingsKey) + key; }

// Each method builds the store from the settings on every call, so settings changes apply to the
// next call. The work runs inside Text or Guard, which turn a thrown error into the failure code
// and its description.
class Signer : public ServerObjectBase<Isigner, CryptoKind::Signer> {
 public:
  HResult signFile(const char* filePath, const char* sigFilePath, const char* signer, CryptBool validate,
                   const char* tssUrl, char** result) override {
    return Text(result, [&] {
      std::string sigPath = LocalPath(sigFilePath);
      // The arguments are fully evaluated before WriteFileBytes runs, so the signature file is
      // written only after signing, and any time stamp, succeeded.
      WriteFileBytes(sigPath, SignBytes(Store(), signer, True(validate), ReadFileBytes(LocalPath(filePath)), tssUrl));
      return sigPath;
    });
  }
  HResult getMyCertificates(const char* keyUsageIds, CryptBool namesOnly, char** result) override {
    // Only "my" certificates with a key in the store are listed.
    return Text(result, [&] { return CertLines(Certs(Store(), keyUsageIds, false, true), True(namesOnly)); });
  }
  HResult hashFile(const char* fileName, const char* addInfo, char** result) override {
    return Text(result, [&] {
      // `addInfo` names any digest EVP_MD_fetch knows, and empty means SHA256. The result is
      // lowercase hex, for example 64 characters for SHA-256.
      std::string algorithm = Trim(addInfo).empty() ? "SHA256" : Trim(addInfo);
      EVP_MD* md = EVP_MD_fetch(nullptr, algorithm.c_str(), nullptr);
      if (!md) {
        ERR_clear_error();
        throw std::runtime_error("Неизвестный алгоритм хэширования: " + algorithm);
      }
      std::string data = ReadFileBytes(LocalPath(fileName));
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int n = 0;
      int ok = EVP_Digest(data.data(), data.size(), digest, &n, md, nullptr);
      EVP_MD_free(md);
      if (!ok) ThrowSsl("Не удалось вычислить хэш");
      return AsciiLower(HexUpper(digest, n));
    });
  }
  // filePath, sigFilePath, the PKCS#12 file and its password.
  HResult signFileWithPfx(const char* filePath, const char* sigFilePath, const char* pfxPath, const char* password,
                          char** result) override {
    // The key and certificate come from the container, not the store. The signer is not validated,
    // and the container's other certificates are embedded in the signature.
    return Text(result, [&] {
      std::string pfx = ReadFileBytes(LocalPath(pfxPath));
      BioPtr bio = MemBio(pfx);
      PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
      if (!p12) ThrowSsl("Файл " + std::string(pfxPath) + " не является контейнером PKCS#12");
      EVP_PKEY* key = nullptr;
      X509* cert = nullptr;
      STACK_OF(X509)* ca = nullptr;
      int ok = PKCS12_parse(p12, password, &key, &cert, &ca);
      PKCS12_free(p12);
      if (!ok || !key || !cert) {
        ERR_clear_error();
        throw std::runtime_error("Контейнер PKCS#12 не открывается указанным паролем");
      }
      KeyPtr keyOwner(key);
      X509Ptr certOwner(cert);
      CertStack chain;
      for (int i = 0; i < sk_X509_num(ca); ++i) {
        // The stack's reference is released by pop_free below, so each certificate gets an extra
        // reference for the X509Ptr kept in `chain`.
        X509_up_ref(sk_X509_value(ca, i));
        chain.Add(X509Ptr(sk_X509_value(ca, i)));
      }
      sk_X509_pop_free(ca, X509_free);
      std::string sigPath = LocalPath(sigFilePath);
      WriteFileBytes(sigPath, SignDetached(Store(), cert, key, ReadFileBytes(LocalPath(filePath)),
                                           SignOptions{false}, &chain));
      return sigPath;
    });
  }
  HResult selectCertificate(const char* title, const char* text, const char* keyUsageIds, char** result) override {
    // Candidates are the "my" certificates with keys that match the usage filter, and an empty set
    // is an error before any dialog is shown. With a display, the chooser program decides.
    // Otherwise a file dialog opened on the "my" folder does, and only the first certificate in
    // the chosen file is matched by thumbprint against the candidates.
    return Text(result, [&] {
      TCertStore store = Store();
      std::vector<StoredCert> candidates = Certs(store, keyUsageIds, false, true);
      if (candidates.empty()) {
        throw std::runtime_error("В хранилище нет сертификатов с закрытым ключом" +
                                 (Trim(keyUsageIds).empty() ? std::string() : " для назначения " + Trim(keyUsageIds)));
      }
      if (HasDisplay()) {
        std::vector<ChooserOffer> offers;
        for (const StoredCert& c : candidates) offers.push_back(OfferOf(c.cert.get(), c.thumbprint));
        // By name, as a user looks for one; the store's order is that of its files.
        std::stable_sort(offers.begin(), offers.end(), [](const ChooserOffer& a, const ChooserOffer& b) {
          return CompareText(a.subjectName, b.subjectName) < 0;
        });
        return ChooseCertificate(ChooserProgram(), title, text, offers);
      }
      // No window can be shown here: the services answer (a program's own
      // dialogs, or the headless answer: cancelled).
      FileDialogRequest request;
      request.fileName = store.Folder("my");
      request.filter = "Сертификаты|*.pem";
      // With a non-empty `text`, the caption reads "title: text"; otherwise it is the title alone.
      request.caption = *text ? std::string(title) + ": " + text : std::string(title);
      std::optional<std::string> chosen = Ui().FileDialog(request);
      // A cancelled dialog gives an empty result rather than an error.
      if (!chosen) return std::string();
      std::vector<X509Ptr> certs = ParseCertificates(ReadFileBytes(*chosen));
      std::string thumb = certs.empty() ? std::string() : Thumbprint(certs[0].get());
      for (const StoredCert& c : candidates)
        if (c.thumbprint == thumb) return thumb;
      throw std::runtime_error("Выбранный файл не является подходящим сертификатом хранилища");
    });
  }
  HResult getCertsList(const char* keyUsageIds, char** result) override {
    // Lists "my" and "others" with no key requirement.
    return Text(result, [&] { return CertLines(Certs(Store(), keyUsageIds, true, false), false); });
  }
  HResult signURI(const char* uri, const char* signUri, const char* signer, CryptBool validate, const char* uriHeaders,
                  const char* signUriHeaders, const char* tssUrl) override {
    // Fetches the content with `uriHeaders`, signs it as signFile does, and stores the signature
    // at `signUri` with `signUriHeaders`. There is no text result.
    return Guard([&] {
      std::string content = FetchAddress(uri, HeaderLines(uriHeaders));
      StoreAtAddress(signUri, SignBytes(Store(), signer, True(validate), content, tssUrl), HeaderLines(signUriHeaders));
    });
  }
  HResult getAllCerts(const char* keyUsageIds, CryptBool mustHaveSecret, char** result) override {
    return Text(result, [&] {
      // With mustHaveSecret, only "my" certificates with keys are listed; without it, every
      // certificate of "my" and "others" is.
      return CertLines(Certs(Store(), keyUsageIds, !True(mustHaveSecret), True(mustHaveSecret)), false);
    });
  }
  HResult putTimeStamp(const char* signFile, const char* tssUrl, CryptBool secondary, const char* destSignFile,
                       char** result) override {
    return Text(result, [&] {
      std::string src = LocalPath(signFile);
      // An empty destination overwrites the source. The source is read and stamped completely
      // before the write, so the same path is fine.
      std::string dest = *destSignFile ? LocalPath(destSignFile) : src;
      WriteFileBytes(dest, AddTimeStamp(ReadFileBytes(src), tssUrl, True(secondary)));
      return dest;
    });
  }

 private:
  static TCertStore Store() { return TCertStore::FromSettings(); }
};

// `tsl_` and `cross_` belong to this object and persist between calls. testSign adds them as an
// extra trust file and an extra chain file when they are set.
class Checker : public ServerObjectBase<Ichecker, CryptoKind::Checker> {
 public:
  // Gives the signers' subjects, one per line.
  HResult testSign(const char* filePath, const char* sigFilePath, const char* keyUsageIds, CryptBool testRevocations,
                   CryptBool testRoot, char** result) override {
    return Text(result, [&] {
      VerifyOptions o;
      o.testRevocations = True(testRevocations);
      o.testRoot = True(testRoot);
      o.keyUsageIds = keyUsageIds;
      if (!tsl_.empty()) o.extraTrust.push_back(tsl_);
      if (!cross_.empty()) o.extraChain.push_back(cross_);
      std::vector<X509Ptr> signers = VerifyDetached(TCertStore::FromSettings(), ReadFileBytes(LocalPath(filePath)),
                                                    ReadFileBytes(LocalPath(sigFilePath)), o);
      std::string out;
      for (const X509Ptr& s : signers) out += (out.empty() ? "" : "\n") + SubjectText(s.get());
      return out;
    });
  }
  // `certIndex` is zero-based into the SignerCertificates list, which omits signers whose
  // certificate is not embedded.
  HResult extractSignerName(const char* sigFilePath, CryptBool nameOnly, int32_t certIndex, char** result) override {
    return Text(result, [&] {
      X509Ptr c = Signer(sigFilePath, certIndex);
      return True(nameOnly) ? CommonName(c.get()) : SubjectText(c.get());
    });
  }
  HResult get_tslFilePath(char** result) override { return Text(result, [&] { return tsl_; }); }
  // The value is stored after path conversion, so the getter returns the converted local path, not
  // the text that was set.
  HResult set_tslFilePath(const char* value) override { return Guard([&] { tsl_ = LocalPath(value); }); }
  HResult get_crossCertsFilePath(char** result) override { return Text(result, [&] { return cross_; }); }
  HResult set_crossCertsFilePath(const char* value) override { return Guard([&] { cross_ = LocalPath(value); }); }
  // The signer's certificate thumbprint, as the store names certificates.
  HResult extractSignerUID(const char* sigFilePath, int32_t certIndex, char** result) override {
    return Text(result, [&] { return Thumbprint(Signer(sigFilePath, certIndex).get()); });
  }

 private:
  // An index below zero or past the end throws; with two signers, index 2 is refused.
  static X509Ptr Signer(const char* sigFilePath, int32_t index) {
    std::vector<X509Ptr> signers = SignerCertificates(ReadFileBytes(LocalPath(sigFilePath)));
    if (index < 0 || static_cast<size_t>(index) >= signers.size())
      throw std::runtime_error("В подписи нет сертификата подписавшего с номером " + std::to_string(index));
    return std::move(signers[static_cast<size_t>(index)]);
  }
  std::string tsl_;
  std::string cross_;
};

class Zipfile : public ServerObjectBase<Izipfile, CryptoKind::Zipfile> {
 public:
  // Gives the extracted names, one per line.
  HResult extract(const char* zipFilePath, const char* filesMask, const char* destDir, char** result) override {
    return Text(result, [&] {
      std::string out;
      // The extracted names are joined with newlines, with no trailing one.
      for (const std::string& n : ExtractZip(LocalPath(zipFilePath), filesMask, LocalPath(destDir)))
        out += (out.empty() ? "" : "\n") + n;
      return out;
    });
  }
  // Gives the number of files packed.
  HResult compress(const char* srcDir, const char* filesMask, const char* zipFilePath, char** result) override {
    return Text(result, [&] {
      return std::to_string(CompressToZip(LocalPath(srcDir), filesMask, LocalPath(zipFilePath)));
    });
  }
};

class Helper : public ServerObjectBase<Ihelper, CryptoKind::Helper> {
 public:
  HResult tempFolder(const char* subFolder, char** result) override {
    return Text(result, [&] {
      // `subFolder` is appended directly to TempFolder() after path conversion, and a trailing
      // slash is added before the folder is created.
      std::string f = IncludeTrailingSlash(TempFolder() + LocalPath(subFolder));
      if (!MakeDirs(f)) throw std::runtime_error("Не удалось создать папку " + f);
      return f;
    });
  }
  HResult createDirTree(const char* dirPath, char** result) override {
    return Text(result, [&] {
      std::string f = LocalPath(dirPath);
      if (!MakeDirs(f)) throw std::runtime_error("Не удалось создать папку " + f);
      return f;
    });
  }
  HResult removeDirTree(const char* dirPath, char** result) override {
    return Text(result, [&] {
      std::string f = LocalPath(dirPath);
      // A folder that does not exist is not an error; its path is returned.
      if (DirectoryExists(f) && !DeleteTree(f)) throw std::runtime_error("Не удалось удалить папку " + f);
      return f;
    });
  }
  // Gives the number of files copied.
  HResult copyFiles(const char* srcFileMask, const char* destPath, CryptBool destIsDir, char** result) override {
    return Text(result, [&] {
      // Only files match here, not folders. When nothing matches, the count is "0" and nothing is
      // copied.
      std::vector<std::string> files = MatchingEntries(LocalPath(srcFileMask), false);
      std::string dest = LocalPath(destPath);
      // With `destIsDir` false, `dest` is the target file name, so two or more matches are
      // refused, while a single file is copied to that name.
      if (!True(destIsDir) && files.size() > 1)
        throw std::runtime_error("Несколько файлов нельзя скопировать в один файл " + dest);
      if (True(destIsDir) && !MakeDirs(dest)) throw std::runtime_error("Не удалось создать папку " + dest);
      for (const std::string& f : files)
        CopyOneFile(f, True(destIsDir) ? IncludeTrailingSlash(dest) + ExtractFileName(f) : dest);
      return std::to_string(files.size());
    });
  }
  HResult copyDirs(const char* srcDirsMask, const char* destDir, char** result) override {
    return Text(result, [&] {
      std::vector<std::string> dirs = MatchingEntries(LocalPath(srcDirsMask), true);
      // Each matched folder is copied under `destDir` by its own last path component.
      for (const std::string& d : dirs) CopyTree(d, IncludeTrailingSlash(LocalPath(destDir)) + ExtractFileName(d));
      return std::to_string(dirs.size());
    });
  }
  HResult regGetValue(const char* key, const char* name, const char* defaultValue, char** result) override {
    return Text(result, [&] { return TSettingsStore::Default().GetValue(SettingsKey(key), name, defaultValue); });
  }
  HResult regSetValue(const char* key, const char* name, const char* value) override {
    return Guard([&] {
      if (!TSettingsStore::Default().SetValue(SettingsKey(key), name, value))
        throw std::runtime_error("Не удалось сохранить параметр " + std::string(name));
    });
  }
  // Takes the certificate files matching the mask into a part of the store:
  // "MY", "ADDRESSBOOK"/"OTHERS", "CA" or "ROOT".
  HResult packCertsInStorage(const char* storageName, const char* fileMask) override {
    // The name is trimmed and compared without regard to case. " Root " becomes "root" and maps to
    // the "trust" folder, and "addressbook" and "others" both map to "others". Every certificate
    // in every matching file is installed, not just the first.
    return Guard([&] {
      std::string name = AsciiLower(Trim(storageName));
      std::string sub = name == "my" ? "my" : name == "root" ? "trust" : name == "ca" ? "ca"
                      : (name == "addressbook" || name == "others") ? "others" : "";
      if (sub.empty()) throw std::runtime_error("Неизвестное хранилище сертификатов: " + std::string(storageName));
      TCertStore store = TCertStore::FromSettings();
      for (const std::string& f : MatchingEntries(LocalPath(fileMask), false))
        for (X509Ptr& c : ParseCertificates(ReadFileBytes(f))) store.Install(c.get(), sub);
    });
  }
  HResult getString(const char* path, char** result) override {
    return Text(result, [&] { return DecodePlainText(ReadFileBytes(LocalPath(path))); });
  }
  HResult putString(const char* text, const char* path) override {
    // The text is written to the file byte for byte.
    return Guard([&] { WriteFileBytes(LocalPath(path), text); });
  }
  HResult fileExists(const char* path, CryptBool* result) override {
    return Guard([&] { *result = FileExists(LocalPath(path)) ? kCryptTrue : kCryptFalse; });
  }
  HResult copyURI(const char* src, const char* dest) override {
    return Guard([&] { WriteFileBytes(LocalPath(dest), FetchAddress(src)); });
  }
};

class Cryptor : public ServerObjectBase<ICryptor, CryptoKind::Cryptor> {
 public:
  // certIds: thumbprints, common names or certificate files, separated by ";" or ",".
  HResult crypt(const char* srcFile, const char* cryptedFile, const char* certIds, char** result) override {
    return Text(result, [&] {
      TCertStore store = TCertStore::FromSettings();
      std::vector<X509Ptr> recipients;
      // Commas are turned into ";" so both separators split the same way. An entry that names an
      // existing file contributes every certificate in it; any other entry goes to Find without a
      // key requirement, so "my" and "others" are searched. In "a.pem, ABCD", the file a.pem is
      // read and ABCD is looked up in the store.
      std::string list = ReplaceAll(certIds, ",", ";");
      for (std::string_view id : SplitView(list, ';')) {
        std::string idText = Trim(id);
        // Empty entries, such as those from a doubled separator, are skipped.
        if (idText.empty()) continue;
        if (FileExists(LocalPath(idText))) {
          for (X509Ptr& c : ParseCertificates(ReadFileBytes(LocalPath(idText)))) recipients.push_back(std::move(c));
        } else {
          recipients.push_back(std::move(store.Find(idText, false).cert));
        }
      }
      std::string dest = LocalPath(cryptedFile);
      WriteFileBytes(dest, EncryptFor(recipients, ReadFileBytes(LocalPath(srcFile))));
      return dest;
    });
  }
  HResult decrypt(const char* cryptedFile, const char* destFile, const char* certId, char** result) override {
    return Text(result, [&] {
      std::string dest = LocalPath(destFile);
      // An empty certId makes DecryptWithStore try every "my" certificate that has a key.
      WriteFileBytes(dest, DecryptWithStore(TCertStore::FromSettings(), ReadFileBytes(LocalPath(cryptedFile)), certId));
      return dest;
    });
  }
};

class Enroll : public ServerObjectBase<IEnroll, CryptoKind::Enroll> {
 public:
  // A new RSA key (never shorter than 2048 bits) kept encrypted in the
  // store, and the PEM request for `subject` ("CN=..., O=..." or "/CN=.../O=...").
  HResult createCSR(const char* subject, int32_t length, char** result) override {
    return Text(result, [&] {
      // The requested length is clamped to 2048..16384 bits: 1024 becomes 2048, 20000 becomes
      // 16384, and 3072 stays.
      unsigned bits = length < 2048 ? 2048u : static_cast<unsigned>(std::min(length, 16384));
      X509_NAME* name = X509_NAME_new();
      std::string s = subject;
      // "/CN=A/O=B" becomes "CN=A,O=B", so both forms are split on commas, and a value that
      // contains a comma cannot be expressed.
      if (!s.empty() && s[0] == '/') s = ReplaceAll(s.substr(1), "/", ",");
      for (std::string_view part : SplitView(s, ',')) {
        std::string p = Trim(part);
        size_t eq = p.find('=');
        if (p.empty()) continue;
        // A part without "=" or with a field name OpenSSL rejects aborts the whole request, and
        // the name is freed first.
        if (eq == std::string::npos ||
            !X509_NAME_add_entry_by_txt(name, Trim(p.substr(0, eq)).c_str(), MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(Trim(p.substr(eq + 1)).c_str()), -1,
                                        -1, 0)) {
          X509_NAME_free(name);
          ERR_clear_error();
          throw std::runtime_error("Недопустимая часть имени субъекта: " + p);
        }
      }
      if (X509_NAME_entry_count(name) == 0) {
        X509_NAME_free(name);
        throw std::runtime_error("Имя субъекта пусто");
      }
      KeyPtr key(EVP_RSA_gen(bits));
      X509_REQ* req = X509_REQ_new();
      X509_REQ_set_version(req, 0);
      X509_REQ_set_subject_name(req, name);
      // X509_REQ_set_subject_name keeps its own copy, so the local name is freed here.
      X509_NAME_free(name);
      // A failed key generation leaves `key` null, which is caught here together with a failed
      // public key or signature.
      if (!key || !X509_REQ_set_pubkey(req, key.get()) || !X509_REQ_sign(req, key.get(), EVP_sha256())) {
        X509_REQ_free(req);
        ThrowSsl("Не удалось создать запрос на сертификат");
      }
      try {
        // The key is saved before the request is returned, so the certificate issued later can be
        // paired with it. If saving fails, no request is returned at all.
        TCertStore::FromSettings().SaveKey(key.get());
      } catch (...) {
        X509_REQ_free(req);
        throw;
      }
      BioPtr bio(BIO_new(BIO_s_mem()));
      PEM_write_bio_X509_REQ(bio.get(), req);
      X509_REQ_free(req);
      return BioBytes(bio.get());
    });
  }
  // Gives the thumbprint; the certificate joins "my" when its key is in the store.
  HResult installCert(const char* pem, char** result) override {
    // Only the first certificate of the text is installed. It goes into "my" only when a key file
    // named by KeyIdOf already exists in the store's "keys" folder; otherwise it goes into
    // "others".
    return Text(result, [&] {
      std::vector<X509Ptr> certs = ParseCertificates(pem);
      if (certs.empty()) throw std::runtime_error("Текст не содержит сертификата");
      TCertStore store = TCertStore::FromSettings();
      bool haveKey = FileExists(store.Root() + "keys/" + KeyIdOf(certs[0].get()) + ".key");
      return store.Install(certs[0].get(), haveKey ? "my" : "others");
    });
  }
};

// Each static_cast picks the interface base the object is handed out as. An unknown kind yields
// nullptr.
IVexaUnknown* MakeServer(CryptoKind kind) {
  switch (kind) {
    case CryptoKind::Signer: return static_cast<Isigner*>(new Signer());
    case CryptoKind::Checker: return static_cast<Ichecker*>(new Checker());
    case CryptoKind::Zipfile: return static_cast<Izipfile*>(new Zipfile());
    case CryptoKind::Helper: return static_cast<Ihelper*>(new Helper());
    case CryptoKind::Cryptor: return static_cast<ICryptor*>(new Cryptor());
    case CryptoKind::Enroll: return static_cast<IEnroll*>(new Enroll());
  }
  return nullptr;
}

}  // namespace

}  // namespace vexa::crypto::server

extern "C" void DllGetOleClasses(const char** classes) {
  // The list is built once as a static, one "hostName=GUID" line per kind, so the pointer handed
  // out stays valid for the life of the process.
  static const std::string text = [] {
    std::string t;
    for (const vexa::crypto::CryptoKindInfo& k : vexa::crypto::CryptoKinds())
      t += std::string(k.hostName) + "=" + vexa::FormatGuid(k.clsid) + "\n";
    return t;
  }();
  *classes = text.c_str();
}

// A program with a user interface hands it to the module here; until then
// (and in the native-messaging host, which has none) the module's dialogs
// take the headless answers. A certificate is chosen in the chooser program
// whenever a display is there; only without one do the services answer (the
// headless ones cancel).
extern "C" __attribute__((visibility("default"))) void VexaCryptSetUiServices(vexa::UiServices* services) {
  // The services take effect for dialogs shown after this call.
  vexa::SetUiServices(services);
}

extern "C" vexa::HResult DllGetClassObject(const vexa::Guid* clsid, const vexa::Guid* iid, void** out) {
  // The factory hands MakeServer to the shared class-object code, which creates objects of the
  // kind that the requested clsid names.
  return vexa::crypto::GetServerClassObject(clsid, iid, out, vexa::crypto::server::MakeServer);
}
