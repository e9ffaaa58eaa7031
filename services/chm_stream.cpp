#include "services/chm_stream.h"

#include <chm_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/fs_util.h"
#include "base/utf8.h"

namespace vexa {
namespace {

uint64_t LittleEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The container library believes the sizes in a container's headers and
// allocates what they say before it reads anything else: a damaged or
// hostile file of a few kilobytes would take gigabytes. The directory and its
// blocks must lie inside the file, and a block is at most 1 MB (containers
// use 4 or 8 KB).
bool PlausibleHeaders(std::string_view bytes) {
  constexpr uint64_t kMaxBlock = 1 << 20;
  constexpr size_t kItsf = 0x58, kItsp = 0x54;
  const uint64_t size = bytes.size();
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  if (size < kItsf || bytes.substr(0, 4) != "ITSF") return false;
  const uint64_t dirOffset = LittleEndian(head + 0x48, 8), dirLen = LittleEndian(head + 0x50, 8);
  if (dirOffset > size || dirLen > size - dirOffset || dirLen < kItsp) return false;
  if (bytes.substr(dirOffset, 4) != "ITSP") return false;
  const uint64_t blockLen = LittleEndian(head + dirOffset + 0x10, 4);
  return blockLen > 0 && blockLen <= kMaxBlock && blockLen <= dirLen;
}

// The sizes the compression allows: the library allocates a window and
// cached blocks of the sizes a container names.
constexpr uint64_t kMinWindow = 1 << 15, kMaxWindow = 1 << 21;

// The compressed section's parameters, which the library divides by and
// allocates by without looking, as early as in chm_open: a window of 0 or a
// reset interval shorter than half a window ends the process, a window of
// gigabytes takes them. The control data lies in the plain section, so its
// bytes stand in the file as they are: each directory entry of that name must
// point at usable numbers (the library checks no signature). The library also
// reads its own objects before its block cache exists, so each of them must
// be listed in the plain section (space 0, the byte after the name in a
// directory entry); names compare without regard to case, as it looks them up.
bool PlausibleControlData(const unsigned char* p) {
  // 32-bit numbers, as the library keeps them: a version 2 size that
  // overflows when scaled must be seen as the library sees it.
  uint32_t resetInterval = static_cast<uint32_t>(LittleEndian(p + 0x0C, 4));
  uint32_t windowSize = static_cast<uint32_t>(LittleEndian(p + 0x10, 4));
  const uint32_t windowsPerReset = static_cast<uint32_t>(LittleEndian(p + 0x14, 4));
  if (LittleEndian(p + 0x08, 4) == 2) resetInterval *= 0x8000u, windowSize *= 0x8000u;
  return windowSize >= kMinWindow && windowSize <= kMaxWindow && windowsPerReset != 0 &&
         resetInterval / (windowSize / 2) * windowsPerReset != 0;
}

// A directory entry's number: seven bits a byte, high bit set on all but the
// last. False when it runs past the end or beyond 64 bits.
bool ReadEncInt(std::string_view bytes, size_t& at, uint64_t& value) {
  value = 0;
  for (int n = 0; n < 9 && at < bytes.size(); ++n) {
    const auto b = static_cast<unsigned char>(bytes[at++]);
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

bool PlausibleCompression(std::string_view bytes) {
  // Where the sections' data begins: named by version 3 headers, right after
  // the directory in version 2 ones.
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint64_t dataOffset = LittleEndian(head + 0x04, 4) >= 3 && bytes.size() >= 0x60
                                  ? LittleEndian(head + 0x58, 8)
                                  : LittleEndian(head + 0x48, 8) + LittleEndian(head + 0x50, 8);
  const std::string folded = AsciiLower(bytes);
  const std::string control = AsciiLower("::DataSpace/Storage/MSCompressed/ControlData");
  for (size_t at = folded.find(control); at != std::string::npos; at = folded.find(control, at + 1)) {
    size_t pos = at + control.size();
    uint64_t space = 0, offset = 0, length = 0;
    if (!ReadEncInt(bytes, pos, space) || !ReadEncInt(bytes, pos, offset) || !ReadEncInt(bytes, pos, length))
      return false;
    if (space != 0 || length < 0x18 || dataOffset > bytes.size() || offset > bytes.size() - dataOffset ||
        bytes.size() - dataOffset - offset < 0x18)
      return false;
    if (!PlausibleControlData(head + dataOffset + offset)) return false;
  }
  static const std::string kOwnObjects[] = {
      AsciiLower("::DataSpace/Storage/MSCompressed/ControlData"),
      AsciiLower("::DataSpace/Storage/MSCompressed/Content"),
      AsciiLower("::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/"
               "ResetTable"),
  };
  for (const std::string& name : kOwnObjects) {
    for (size_t at = folded.find(name); at != std::string::npos; at = folded.find(name, at + 1)) {
      size_t after = at + name.size();
      if (after < folded.size() && folded[after] != '\0') return false;
    }
  }
  return true;
}

// The reset table's block length is the other divisor; it is read through
// the library from the plain section, after the container is open.
bool PlausibleResetTable(chmFile* file) {
  chmUnitInfo ui{};
  unsigned char reset[0x28];
  if (chm_resolve_object(file,
                         "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
                         "InstanceData/ResetTable",
                         &ui) != CHM_RESOLVE_SUCCESS ||
      ui.space != CHM_UNCOMPRESSED || chm_retrieve_object(file, &ui, reset, 0, sizeof reset) != sizeof reset)
    return true;  // no compressed section to read
  const uint64_t blockLen = LittleEndian(reset + 0x20, 8);
  return blockLen != 0 && blockLen <= kMaxWindow;
}

}  // namespace

struct TCompiledHelpStream::Unit {
  chmUnitInfo info;
};

TCompiledHelpStream::TCompiledHelpStream(const std::string& container, const std::string& inner) {
  if (!FileExists(container)) throw EStreamError("File not found: \"" + container + "\"");
  std::string bytes;
  if (!ReadWholeFile(container, bytes)) throw EStreamError("Cannot open compiled help file \"" + container + "\"");
  file_ = PlausibleHeaders(bytes) && PlausibleCompression(bytes) ? chm_open(container.c_str()) : nullptr;
  if (file_ && !PlausibleResetTable(file_)) {
    chm_close(file_);
    file_ = nullptr;
  }
  if (!file_) throw EStreamError("Cannot open compiled help file \"" + container + "\"");
  std::string name = inner;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name[0] != '/') name = "/" + name;
  unit_ = new Unit{};
  if (chm_resolve_object(file_, name.c_str(), &unit_->info) != CHM_RESOLVE_SUCCESS) {
    delete unit_;
    chm_close(file_);
    throw EStreamError("\"" + inner + "\" is not in \"" + container + "\"");
  }
  if (unit_->info.length > static_cast<LONGUINT64>(INT64_MAX)) {  // a damaged directory entry
    delete unit_;
    chm_close(file_);
    throw EStreamError("Cannot open compiled help file \"" + container + "\"");
  }
  size_ = static_cast<int64_t>(unit_->info.length);
}

TCompiledHelpStream::~TCompiledHelpStream() {
  delete unit_;
  if (file_) chm_close(file_);
}

size_t TCompiledHelpStream::Read(void* buffer, size_t count) {
  if (pos_ >= size_ || count == 0) return 0;
  auto want = static_cast<LONGINT64>(std::min<int64_t>(static_cast<int64_t>(count), size_ - pos_));
  LONGINT64 got = chm_retrieve_object(file_, &unit_->info, static_cast<unsigned char*>(buffer),
                                      static_cast<LONGUINT64>(pos_), want);
  if (got <= 0) throw EStreamError("Cannot read compiled help entry");
  pos_ += got;
  return static_cast<size_t>(got);
}

int64_t TCompiledHelpStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
  if (base + offset < 0) throw EStreamError("Invalid stream position");
  pos_ = base + offset;
  return pos_;
}

TStreamPtr OpenCompiledHelpStream(const std::string& container, const std::string& inner) {
  try {
    return std::make_unique<TCompiledHelpStream>(container, inner);
  } catch (const EStreamError&) {
    return nullptr;
  }
}

}  // namespace vexa
