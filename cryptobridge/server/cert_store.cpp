/*
 * Keeps certificates and private keys as files under one root folder: "my" and "others" hold
 * certificates, "keys" holds password-encrypted private keys named by key id, and "trust", "ca"
 * and "crl" feed verification. List and Find read certificates back, matching a cleaned thumbprint
 * or a common name. LoadKey and SaveKey use a password read from a file only its owner can reach.
 * VerifyStore and AddChainCerts build OpenSSL verification inputs. Folder creates each subfolder
 * on demand, so most calls may create folders.
 */
#include "cryptobridge/server/cert_store.h"

#include <dirent.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/fs_util.h"
#include "base/settings.h"
#include "base/utf8.h"
#include "base/work_folders.h"

namespace vexa::crypto::server {

namespace {

// The folder must end with a slash because names are appended directly. Names starting with '.'
// are skipped, which also drops "." and "..". The list is sorted so files are read in a fixed
// order, and a missing folder gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string path = folder + e->d_name;
      if (e->d_name[0] != '.' && FileExists(path)) files.push_back(path);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Drops spaces and colons and uppercases the rest, so "ab:cd ef" becomes "ABCDEF".
std::string CleanId(std::string_view id) {
  std::string out;
  for (char c : id)
    if (c != ' ' && c != ':') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TCertStore TCertStore::FromSettings() {
  const TSettingsStore& settings = TSettingsStore::Default();
  std::string folder = settings.GetValue(kStoreSettingsKey, "Folder");
  // PasswordFile may be empty here; Password then throws, but only when a key is actually used.
  if (folder.empty()) folder = LocalAppDataFolder() + "Tarmilon/VexaCrypt/store";
  return TCertStore(LocalPath(folder), LocalPath(settings.GetValue(kStoreSettingsKey, "PasswordFile")));
}

TCertStore::TCertStore(std::string folder, std::string passwordFile)
    : root_(IncludeTrailingSlash(folder)), passwordFile_(std::move(passwordFile)) {}

std::string TCertStore::Folder(std::string_view sub) const {
  // Creates the folder when it is missing, on every call.
  std::string f = root_ + std::string(sub) + "/";
  MakeDirs(f);
  return f;
}

std::vector<StoredCert> TCertStore::List(std::string_view sub) const {
  std::vector<StoredCert> out;
  for (const std::string& file : FilesIn(Folder(sub))) {
    std::string bytes;
    // Unreadable files are skipped silently, and one file may hold several certificates.
    if (!ReadWholeFile(file, bytes)) continue;
    for (X509Ptr& c : ParseCertificates(bytes)) {
      StoredCert s;
      s.thumbprint = Thumbprint(c.get());
      // Only "my" can report a key, looked up by the file name that KeyIdOf gives.
      s.hasKey = sub == "my" && FileExists(KeyFile(KeyIdOf(c.get())));
      s.file = file;
      s.cert = std::move(c);
      out.push_back(std::move(s));
    }
  }
  return out;
}

StoredCert TCertStore::Find(std::string_view id, bool needKey) const {
  std::string wanted = CleanId(id);
  if (wanted.empty()) throw std::runtime_error("Не указан сертификат");
  std::vector<StoredCert> byName;
  // "my" is searched before "others"; with needKey, only "my" is searched and certificates without
  // a key are passed over.
  for (const char* sub : {"my", "others"}) {
    if (needKey && std::string_view(sub) == "others") break;
    for (StoredCert& s : List(sub)) {
      if (needKey && !s.hasKey) continue;
      // A thumbprint match returns at once, even when name matches were already collected.
      if (s.thumbprint == wanted) return std::move(s);
      // The name test compares the common name with the trimmed id through SameText; the id is not
      // cleaned for this test.
      if (SameText(CommonName(s.cert.get()), Trim(id))) byName.push_back(std::move(s));
    }
  }
  // Exactly one name match is accepted; two or more are refused as ambiguous.
  if (byName.size() == 1) return std::move(byName[0]);
  if (byName.size() > 1)
    throw std::runtime_error("Имени «" + Trim(id) + "» соответствует несколько сертификатов; укажите отпечаток");
  throw std::runtime_error(std::string("Сертификат «") + std::string(id) + "» не найден в хранилище" +
                           (needKey ? " среди сертификатов с закрытым ключом" : ""));
}

std::string TCertStore::KeyFile(const std::string& keyId) const { return root_ + "keys/" + keyId + ".key"; }

std::string TCertStore::Password() const {
  if (passwordFile_.empty())
    throw std::runtime_error("Не задан файл пароля хранилища ключей (параметр PasswordFile)");
  struct stat st {};
  if (stat(passwordFile_.c_str(), &st) != 0) throw std::runtime_error("Нет файла пароля хранилища ключей");
  // The file must belong to the current user with no group or other bits, so mode 0600 passes and
  // 0640 is refused.
  if (st.st_uid != getuid() || (st.st_mode & 077) != 0)
    throw std::runtime_error("Файл пароля хранилища ключей доступен не только владельцу: он не используется");
  std::string password = ReadFileBytes(passwordFile_);
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  if (password.empty()) throw std::runtime_error("Пароль хранилища ключей пуст");
  return password;
}

KeyPtr TCertStore::LoadKey(X509* cert) const {
  std::string path = KeyFile(KeyIdOf(cert));
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) throw std::runtime_error("Для сертификата нет закрытого ключа в хранилище");
  std::string password = Password();
  BioPtr bio = MemBio(bytes);
  // With a null callback, OpenSSL takes the user data as a zero-terminated passphrase, and
  // std::string data always ends in a zero.
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, password.data()));
  OPENSSL_cleanse(password.data(), password.size());
  if (!key) {
    // Clears OpenSSL's error queue so this failure's errors do not show up in a later, unrelated
    // call.
    ERR_clear_error();
    throw std::runtime_error("Закрытый ключ не открывается паролем хранилища");
  }
  return key;
}

void TCertStore::SaveKey(EVP_PKEY* key) const {
  std::string password = Password();
  BioPtr bio(BIO_new(BIO_s_mem()));
  // Writes encrypted PKCS#8 PEM, using AES-256-CBC under the store password.
  int ok = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), password.data(),
                                         static_cast<int>(password.size()), nullptr, nullptr);
  OPENSSL_cleanse(password.data(), password.size());
  if (!ok) ThrowSsl("Не удалось зашифровать закрытый ключ");
  Folder("keys");
  // LoadKey looks up KeyIdOf of the certificate, so a saved key is found again only when KeyId
  // gives the same text for it.
  std::string path = KeyFile(KeyId(key));
  WriteFileBytes(path, BioBytes(bio.get()));
  chmod(path.c_str(), 0600);
}

std::string TCertStore::Install(X509* cert, std::string_view sub) const {
  std::string thumb = Thumbprint(cert);
  // The file is named by thumbprint, so installing the same certificate again overwrites it.
  WriteFileBytes(Folder(sub) + thumb + ".pem", PemOf(cert));
  return thumb;
}

StorePtr TCertStore::VerifyStore(const std::vector<std::string>& extraTrust, bool withCrls, bool* crlsLoaded) const {
  StorePtr store(X509_STORE_new());
  std::vector<std::string> files = FilesIn(Folder("trust"));
  files.insert(files.end(), extraTrust.begin(), extraTrust.end());
  for (const std::string& f : files) {
    std::string bytes;
    // Unlike List, an unreadable trust file throws here.
    if (!ReadWholeFile(f, bytes)) throw std::runtime_error("Не удалось прочитать список доверенных сертификатов " + f);
    // X509_STORE_add_cert takes its own reference, so the parsed copy can be freed when the loop
    // ends.
    for (X509Ptr& c : ParseCertificates(bytes)) X509_STORE_add_cert(store.get(), c.get());
  }
  bool any = false;
  if (withCrls) {
    for (const std::string& f : FilesIn(Folder("crl"))) {
      std::string bytes = ReadFileBytes(f);
      BioPtr bio = MemBio(bytes);
      // A file containing "-----BEGIN" is read as PEM, anything else as DER.
      X509_CRL* crl = bytes.find("-----BEGIN") != std::string::npos
                          ? PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr)
                          : d2i_X509_CRL_bio(bio.get(), nullptr);
      if (!crl) ThrowSsl("Список отзыва " + f + " не читается");
      X509_STORE_add_crl(store.get(), crl);
      X509_CRL_free(crl);
      any = true;
    }
    // CRL checking is turned on only when at least one list was loaded; without
    // X509_V_FLAG_CRL_CHECK_ALL, only the end certificate is checked.
    if (any) X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK);
  }
  if (crlsLoaded) *crlsLoaded = any;
  return store;
}

void TCertStore::AddChainCerts(CertStack& stack, const std::vector<std::string>& extraChain) const {
  std::vector<std::string> files = FilesIn(Folder("ca"));
  files.insert(files.end(), extraChain.begin(), extraChain.end());
  for (const std::string& f : files)
    for (X509Ptr& c : ParseCertificates(ReadFileBytes(f))) stack.Add(c);
}

bool HasKeyUsage(X509* cert, std::string_view ids) {
  std::vector<std::string> wanted;
  // Commas and semicolons both separate ids, and blank parts are dropped, so " a, ;b" gives "a"
  // and "b".
  std::string list = ReplaceAll(ids, ",", ";");
  for (std::string_view part : SplitView(list, ';'))
    if (!TrimView(part).empty()) wanted.emplace_back(TrimView(part));
  // An empty list restricts nothing; a certificate without extended key usage fails any list that
  // is not empty.
  if (wanted.empty()) return true;
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
  if (!eku) return false;
  bool found = false;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku) && !found; ++i) {
    char oid[128];
    OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(eku, i), 1);
    // Any one listed OID is enough for a match.
    found = std::find(wanted.begin(), wanted.end(), oid) != wanted.end();
  }
  EXTENDED_KEY_USAGE_free(eku);
  return found;
}

}  // namespace vexa::crypto::server
