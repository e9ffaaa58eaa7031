#include "services/chm_stream.h"

#include <chm_lib.h>

#include <algorithm>

#include "base/fs_util.h"

namespace vexa {

struct TCompiledHelpStream::Unit {
  chmUnitInfo info;
};

TCompiledHelpStream::TCompiledHelpStream(const std::string& container, const std::string& inner) {
  if (!FileExists(container)) throw EStreamError("File not found: \"" + container + "\"");
  file_ = chm_open(container.c_str());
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
