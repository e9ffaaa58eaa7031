/*
 * Stores password accounts read from a colon-separated file and checks logins against them with
 * PBKDF2-HMAC-SHA256. Load parses each line into a map keyed by login, Check derives a hash from
 * the offered password with the stored salt and iteration count, and MakeLine builds a line in the
 * format Load reads back.
 */
#include "tools/vexafs_server/accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "services/address.h"

namespace vexa::vexafs {
namespace {

// Iteration count for lines made by MakeLine and for the derivation done for unknown logins;
// loaded lines keep their own count.
constexpr int kIterations = 20000;
constexpr size_t kHashSize = 32;

// Lower-case hex, two digits per byte, high nibble first: byte 0xA7 becomes "a7".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Fails on odd length or any digit HexDigitValue rejects; "a7" gives one byte, 10*16+7 = 167.
bool Unhex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

std::string Derive(const std::string& password, const std::string& salt, int iterations) {
  std::string out(kHashSize, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw std::runtime_error("password hashing failed");
  }
  return out;
}

// getline drops an empty last field, so "a:b:" splits into two parts, and Load rejects such a line
// for its field count.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::stringstream ss(line);
  std::string part;
  while (std::getline(ss, part, sep)) parts.push_back(part);
  return parts;
}

}  // namespace

Rights ParseRights(const std::string& text) {
  if (text == "read") return Rights::Read;
  if (text == "write") return Rights::Write;
  return Rights::None;
}

const char* RightsName(Rights rights) {
  switch (rights) {
    case Rights::Read: return "read";
    case Rights::Write: return "write";
    default: return "none";
  }
}

// A malformed line aborts the whole load with its file and line number. A login repeated later in
// the file replaces the earlier entry.
void Accounts::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the accounts file " + path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Strips the carriage return of CRLF lines so the last hex field still parses.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split(line, ':');
    Account a{};
    bool ok = f.size() == 6 && !f[0].empty() && f[2] == "pbkdf2-sha256";
    if (ok) {
      a.rights = ParseRights(f[1]);
      const char* end = f[3].data() + f[3].size();
      // The count must be digits up to the field's end and positive, and the hash exactly
      // kHashSize bytes, which Check's fixed-length compare depends on.
      auto [at, ec] = std::from_chars(f[3].data(), end, a.iterations);
      ok = ec == std::errc() && at == end && a.iterations > 0 && Unhex(f[4], a.salt) && Unhex(f[5], a.hash) &&
           a.hash.size() == kHashSize;
    }
    if (!ok) throw std::runtime_error(path + ":" + std::to_string(number) + ": not an account line");
    accounts_[f[0]] = a;
  }
}

Rights Accounts::Check(const std::string& login, const std::string& password) const {
  auto it = accounts_.find(login);
  // Unknown logins cost a derivation too, so timing does not tell them apart.
  static const std::string kDummySalt(16, 'x');
  const Account* a = it == accounts_.end() ? nullptr : &it->second;
  // Unknown logins derive with a fixed 16-byte salt and kIterations, and the result is discarded.
  std::string derived = Derive(password, a ? a->salt : kDummySalt, a ? a->iterations : kIterations);
  if (!a) return Rights::None;
  // CRYPTO_memcmp compares all kHashSize bytes without stopping at the first difference.
  if (CRYPTO_memcmp(derived.data(), a->hash.data(), kHashSize) != 0) return Rights::None;
  return a->rights;
}

// ':' is refused because Load splits on it. The 16 random salt bytes become 32 hex characters.
std::string Accounts::MakeLine(const std::string& login, const std::string& password, Rights rights) {
  if (login.empty() || login.find(':') != std::string::npos) throw std::runtime_error("a login may not be empty or hold \":\"");
  std::string salt(16, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1) {
    throw std::runtime_error("no random numbers for the salt");
  }
  return login + ":" + RightsName(rights) + ":pbkdf2-sha256:" + std::to_string(kIterations) + ":" + Hex(salt) +
         ":" + Hex(Derive(password, salt, kIterations));
}

}  // namespace vexa::vexafs
