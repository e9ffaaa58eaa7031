#pragma once
// Accounts of the remote file server: one line per account,
//
//   login:rights:pbkdf2-sha256:iterations:salt-hex:hash-hex
//
// rights "read" or "write"; the hash is PBKDF2-HMAC-SHA256 of the password
// with the salt. Blank lines and lines starting with "#" are ignored.
// "vexafs-server --hash-password LOGIN [read|write]" makes such a line.

#include <map>
#include <string>

namespace vexa::vexafs {

enum class Rights { None, Read, Write };

Rights ParseRights(const std::string& text);  // "none", "read", "write"; None otherwise
const char* RightsName(Rights rights);

class Accounts {
 public:
  // Throws std::runtime_error naming the file and line when it cannot be read.
  void Load(const std::string& path);
  // The rights of a login whose password matches; None otherwise. The
  // comparison takes the same time whatever the password.
  Rights Check(const std::string& login, const std::string& password) const;
  bool Empty() const { return accounts_.empty(); }

  // A new account line with a random salt.
  static std::string MakeLine(const std::string& login, const std::string& password, Rights rights);

 private:
  struct Account {
    Rights rights;
    int iterations;
    std::string salt;  // bytes
    std::string hash;  // bytes
  };
  std::map<std::string, Account> accounts_;
};

}  // namespace vexa::vexafs
