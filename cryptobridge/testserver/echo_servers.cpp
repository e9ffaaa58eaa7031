/*
 * Test versions of the signer, checker and helper interfaces in which each method puts its
 * operation name and its arguments into one text through Echo. Methods with a string result hand
 * that lambda to the base's Text. The others hand it to Guard and drop the text, so only a failure
 * from them can be seen. Echo throws on the argument "fail", and that exception is how the call
 * fails. EchoChecker alone keeps state: two path properties that its getters return and its
 * setters overwrite without going through Echo.
 */
#include "cryptobridge/testserver/echo_servers.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>

namespace vexa::crypto::testserver {

namespace {

using Arg = std::variant<const char*, CryptBool, int32_t>;

// Builds op followed by "|value" for each argument in order, e.g. Echo("extractSignerName", {"s",
// true, 2}) gives "extractSignerName|s|true|2".
std::string Echo(const char* op, std::initializer_list<Arg> args) {
  std::string out = op;
  for (const Arg& a : args) {
    out += "|";
    if (auto s = std::get_if<const char*>(&a)) {
      // Arguments are checked in order as they are appended, so "fail" in any position throws and
      // nothing is returned.
      if (std::string_view(*s) == "fail") throw std::runtime_error(std::string("отказ сервера: ") + op);
      out += *s;
    } else if (auto b = std::get_if<CryptBool>(&a)) {
      // A CryptBool is written as "true" when it is nonzero and "false" otherwise.
      out += *b ? "true" : "false";
    } else {
      // Only int32_t is left in the variant, so std::get cannot throw here; the number is written
      // in decimal, with a minus sign when negative.
      out += std::to_string(std::get<int32_t>(a));
    }
  }
  return out;
}

}  // namespace

class EchoSigner : public ServerObjectBase<Isigner, CryptoKind::Signer> {
 public:
  HResult signFile(const char* a, const char* b, const char* c, CryptBool v, const char* t, char** r) override {
    return Text(r, [&] { return Echo("signFile", {a, b, c, v, t}); });
  }
  HResult getMyCertificates(const char* k, CryptBool n, char** r) override {
    return Text(r, [&] { return Echo("getMyCertificates", {k, n}); });
  }
  HResult hashFile(const char* f, const char* i, char** r) override {
    return Text(r, [&] { return Echo("hashFile", {f, i}); });
  }
  HResult signFileWithPfx(const char* a, const char* b, const char* c, const char* d, char** r) override {
    return Text(r, [&] { return Echo("signFileWithPfx", {a, b, c, d}); });
  }
  HResult selectCertificate(const char* t, const char* x, const char* k, char** r) override {
    return Text(r, [&] { return Echo("selectCertificate", {t, x, k}); });
  }
  HResult getCertsList(const char* k, char** r) override {
    return Text(r, [&] { return Echo("getCertsList", {k}); });
  }
  HResult signURI(const char* a, const char* b, const char* c, CryptBool v, const char* d, const char* e,
                  const char* f) override {
    // No result pointer: the echoed text is built only so that a "fail" argument still makes the
    // call fail.
    return Guard([&] { Echo("signURI", {a, b, c, v, d, e, f}); });
  }
  HResult getAllCerts(const char* k, CryptBool m, char** r) override {
    return Text(r, [&] { return Echo("getAllCerts", {k, m}); });
  }
  HResult putTimeStamp(const char* s, const char* u, CryptBool x, const char* d, char** r) override {
    return Text(r, [&] { return Echo("putTimeStamp", {s, u, x, d}); });
  }
};

class EchoChecker : public ServerObjectBase<Ichecker, CryptoKind::Checker> {
 public:
  HResult testSign(const char* f, const char* s, const char* k, CryptBool a, CryptBool b, char** r) override {
    return Text(r, [&] { return Echo("testSign", {f, s, k, a, b}); });
  }
  HResult extractSignerName(const char* s, CryptBool n, int32_t i, char** r) override {
    return Text(r, [&] { return Echo("extractSignerName", {s, n, i}); });
  }
  // The getter returns the stored field directly, so it never fails; a new checker answers
  // "echo.tsl" here and "" for the cross-certificates path.
  HResult get_tslFilePath(char** r) override { return Text(r, [&] { return tsl_; }); }
  // The setter stores the value as given, even "fail", because it does not go through Echo.
  HResult set_tslFilePath(const char* v) override { return Guard([&] { tsl_ = v; }); }
  HResult get_crossCertsFilePath(char** r) override { return Text(r, [&] { return cross_; }); }
  HResult set_crossCertsFilePath(const char* v) override { return Guard([&] { cross_ = v; }); }
  HResult extractSignerUID(const char* s, int32_t i, char** r) override {
    return Text(r, [&] { return Echo("extractSignerUID", {s, i}); });
  }

 private:
  std::string tsl_ = "echo.tsl";
  std::string cross_;
};

class EchoHelper : public ServerObjectBase<Ihelper, CryptoKind::Helper> {
 public:
  HResult tempFolder(const char* s, char** r) override { return Text(r, [&] { return Echo("tempFolder", {s}); }); }
  HResult createDirTree(const char* d, char** r) override {
    return Text(r, [&] { return Echo("createDirTree", {d}); });
  }
  HResult removeDirTree(const char* d, char** r) override {
    return Text(r, [&] { return Echo("removeDirTree", {d}); });
  }
  HResult copyFiles(const char* s, const char* d, CryptBool i, char** r) override {
    return Text(r, [&] { return Echo("copyFiles", {s, d, i}); });
  }
  HResult copyDirs(const char* s, const char* d, char** r) override {
    return Text(r, [&] { return Echo("copyDirs", {s, d}); });
  }
  HResult regGetValue(const char* k, const char* n, const char* d, char** r) override {
    return Text(r, [&] { return Echo("regGetValue", {k, n, d}); });
  }
  HResult regSetValue(const char* k, const char* n, const char* v) override {
    return Guard([&] { Echo("regSetValue", {k, n, v}); });
  }
  HResult packCertsInStorage(const char* s, const char* m) override {
    return Guard([&] { Echo("packCertsInStorage", {s, m}); });
  }
  HResult getString(const char* p, char** r) override { return Text(r, [&] { return Echo("getString", {p}); }); }
  HResult putString(const char* s, const char* p) override { return Guard([&] { Echo("putString", {s, p}); }); }
  HResult fileExists(const char* p, CryptBool* r) override {
    return Guard([&] {
      // Echo runs first, so the path "fail" throws before *r is written; any path other than "yes"
      // gives false.
      Echo("fileExists", {p});
      *r = std::string_view(p) == "yes" ? kCryptTrue : kCryptFalse;
    });
  }
  HResult copyURI(const char* s, const char* d) override { return Guard([&] { Echo("copyURI", {s, d}); }); }
};

// Each factory returns the new object through the interface pointer its kind needs.
Isigner* NewEchoSigner() { return new EchoSigner(); }
Ichecker* NewEchoChecker() { return new EchoChecker(); }
Ihelper* NewEchoHelper() { return new EchoHelper(); }

}  // namespace vexa::crypto::testserver
