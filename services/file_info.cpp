/*
 * Converts times to the packed MS-DOS form, gives a file's packed modification time, and computes
 * MD5 digests in hex through OpenSSL EVP, either from a stream or from a locked local file.
 */
#include "services/file_info.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <memory>

#include "base/fs_util.h"
#include "services/local_files.h"

namespace vexa {

uint32_t PackedDosDateTime(std::time_t time) {
  std::tm t{};
  if (!localtime_r(&time, &t) || t.tm_year < 80 || t.tm_year > 207) return 0;
  // Years 1980 to 2107 fit seven bits. For example, 5 March 2024 gives (44<<9)|(3<<5)|5 = 22629,
  // and 13:45:30 gives (13<<11)|(45<<5)|15 = 28079.
  uint32_t date = static_cast<uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  uint32_t tod = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return (date << 16) | tod;
}

uint32_t FileAge(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return PackedDosDateTime(st.st_mtime);
}

std::string Md5Hex(TStream& stream) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw EStreamError("MD5 is not available");
  char buf[65536];
  while (size_t n = stream.Read(buf, sizeof buf)) EVP_DigestUpdate(ctx.get(), buf, n);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: an MD5 digest of 16 bytes gives 32 digits.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string FileMd5(const std::string& path) {
  // "0" for a missing or unopenable file.
  if (!FileExists(path)) return "0";
  auto file = OpenLocalFileLocked(path, FileMode::Read);
  if (!file) return "0";
  return Md5Hex(*file);
}

}  // namespace vexa
