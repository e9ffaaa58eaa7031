#pragma once
// Reading files inside compiled-help (.chm) containers, through chmlib.

#include <string>

#include "base/stream.h"

struct chmFile;

namespace vexa {

// One entry of a container, read only and seekable. Owns the open container.
class TCompiledHelpStream : public TStream {
 public:
  // Throws EStreamError when the container or the entry cannot be opened.
  // `inner` is the name inside the container ("/t/a.xml"; a missing leading
  // "/" is added, "\" is taken as "/").
  TCompiledHelpStream(const std::string& container, const std::string& inner);
  ~TCompiledHelpStream() override;
  TCompiledHelpStream(const TCompiledHelpStream&) = delete;
  TCompiledHelpStream& operator=(const TCompiledHelpStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  chmFile* file_ = nullptr;
  struct Unit;
  Unit* unit_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

// nullptr when the container or the entry cannot be opened.
TStreamPtr OpenCompiledHelpStream(const std::string& container, const std::string& inner);

}  // namespace vexa
