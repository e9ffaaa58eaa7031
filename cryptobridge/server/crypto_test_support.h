#pragma once
// Certificates for the crypto server's tests, made by the openssl program:
// a throw-away CA, and users whose certificates and encrypted keys go into
// a store folder as the module keeps them. For tests only.

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "base/utf8.h"
#include "cryptobridge/host/run_proxy_for_test.h"

namespace vexa::crypto::testing {

// Runs a program (openssl) and gives its output; throws with its errors
// when it fails.
inline std::string Tool(const std::vector<std::string>& args, const std::string& input = {}) {
  ProxyRun r = RunProgram(args, input);
  if (r.exitCode != 0) throw std::runtime_error(args[1] + " failed: " + r.err);
  return r.out;
}

// A CA of its own in `dir` (ca.pem, ca.key) named `subject` ("/CN=...").
inline void MakeTestCa(const std::string& dir, const std::string& subject) {
  Tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
        dir + "/ca.key", "-out", dir + "/ca.pem", "-utf8", "-subj", subject, "-days", "2", "-addext",
        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

// Issues `dir`/<name>.pem (key <name>.key) for `subject` from the CA of
// `dir`, with the extensions of the openssl extension file `extFile`; puts
// the certificate into <store>/my/<name>.pem and its key, encrypted with
// `password`, into <store>/keys under the SHA-256 of its public key, as
// the module names keys. Gives the certificate's thumbprint.
inline std::string IssueIntoStore(const std::string& dir, const std::string& name, const std::string& subject,
                                  const std::string& extFile, const std::string& store, const std::string& password) {
  const std::string d = dir + "/" + name;
  Tool({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + ".key", "-out", d + ".csr", "-utf8",
        "-subj", subject});
  Tool({"openssl", "x509", "-req", "-in", d + ".csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
        "-CAcreateserial", "-out", d + ".pem", "-days", "2", "-extfile", extFile});
  MakeDirs(store + "/my");
  MakeDirs(store + "/keys");
  vexa::testing::WriteFile(store + "/my/" + name + ".pem", vexa::testing::ReadFile(d + ".pem"));
  std::string pub = Tool({"openssl", "x509", "-in", d + ".pem", "-pubkey", "-noout"});
  std::string der = Tool({"openssl", "pkey", "-pubin", "-outform", "DER"}, pub);
  std::string keyId = Utf8Upper(Tool({"openssl", "dgst", "-sha256", "-r"}, der).substr(0, 64));
  Tool({"openssl", "pkcs8", "-topk8", "-in", d + ".key", "-out", store + "/keys/" + keyId + ".key", "-v2",
        "aes-256-cbc", "-passout", "pass:" + password});
  std::string thumb = Tool({"openssl", "x509", "-in", d + ".pem", "-noout", "-fingerprint", "-sha1"});
  return ReplaceAll(Trim(thumb.substr(thumb.find('=') + 1)), ":", "");
}

// The store's password in `path`, closed to everyone but its owner.
inline void WritePasswordFile(const std::string& path, const std::string& password) {
  vexa::testing::WriteFile(path, password + "\n");
  chmod(path.c_str(), 0600);
}

// Sets (or, with nothing, removes) an environment variable for the life of
// the object; the old value comes back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) setenv(name_, value->c_str(), 1);
    else unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace vexa::crypto::testing
