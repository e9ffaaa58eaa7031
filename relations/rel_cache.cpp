/*
 * Builds a cache image of a parsed tree and reads one back, binding the image to the exact bytes
 * of its tests file. The header holds the signature, TestsChecksum, the byte count and the low
 * then high half of Fnv1a. ReadTestsCache checks these in that order and gives null on any
 * mismatch, a read error or leftover bytes.
 */
#include "relations/rel_cache.h"

#include "base/work_folders.h"

namespace vexa {
namespace {

// The bytes a cache image is bound to: the checksum the file format has
// always used, and, because that sum lets different texts collide, the
// length and a 64-bit FNV-1a hash of the bytes too.
uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return h;
}

constexpr char kCacheSignature[] = "PT10";

}  // namespace

// Each byte is weighted by its index plus one, taken mod 256, so bytes 1 and 2 give 1*1 + 2*2 = 5,
// and the byte at index 255 adds nothing.
uint32_t TestsChecksum(std::string_view bytes) {
  uint64_t s = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    s = (s + static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) * ((i + 1) % 256)) % 268435455;
  }
  return static_cast<uint32_t>(s);
}

std::string TestsCachePath(const std::string& testsPath) {
  // Keeps the last two path components: "x/a/b.t" starts after the slash before "a" and becomes
  // "a-b.t". A lone component, or a path whose only separator is its first character, keeps the
  // whole path.
  size_t last = testsPath.find_last_of("/\\");
  size_t start = 0;
  if (last != std::string::npos && last > 0) {
    size_t prev = testsPath.find_last_of("/\\", last - 1);
    start = prev == std::string::npos ? 0 : prev + 1;
  }
  std::string name = testsPath.substr(start);
  for (char& c : name) {
    if (c == '%' || c == '/' || c == ':' || c == '@' || c == '\\') c = '-';
  }
  return GetWorkFolder("Tarmilon/VexaTests") + "/" + name + ".cache";
}

std::string WriteTestsCache(const TLstBlk& tree, std::string_view fileBytes) {
  TCacheWriter w;
  w.Data() = kCacheSignature;
  w.I32(static_cast<int32_t>(TestsChecksum(fileBytes)));
  w.I32(static_cast<int32_t>(fileBytes.size()));
  uint64_t h = Fnv1a(fileBytes);
  w.I32(static_cast<int32_t>(h & 0xFFFFFFFFu));
  w.I32(static_cast<int32_t>(h >> 32));
  WriteBlock(w, &tree);
  return std::move(w.Data());
}

std::unique_ptr<TLstBlk> ReadTestsCache(std::string_view image, std::string_view fileBytes) {
  if (image.substr(0, 4) != kCacheSignature) return nullptr;
  try {
    TCacheReader r(image.substr(4));
    uint64_t h = Fnv1a(fileBytes);
    if (static_cast<uint32_t>(r.I32()) != TestsChecksum(fileBytes)) return nullptr;
    if (static_cast<uint32_t>(r.I32()) != fileBytes.size()) return nullptr;
    if (static_cast<uint32_t>(r.I32()) != (h & 0xFFFFFFFFu)) return nullptr;
    if (static_cast<uint32_t>(r.I32()) != (h >> 32)) return nullptr;
    TBlkPtr root = ReadBlock(r);
    // Among the shown classes only TLstBlk itself reports List, so the cast below matches the
    // object. AtEnd rejects images with trailing bytes.
    if (!root || root->Class() != TBlkClass::List || !r.AtEnd()) return nullptr;
    return std::unique_ptr<TLstBlk>(static_cast<TLstBlk*>(root.release()));
  } catch (const ECacheError&) {
    return nullptr;
  }
}

}  // namespace vexa
