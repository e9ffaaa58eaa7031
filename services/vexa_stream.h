#pragma once
// TVexaStream: a stream opened from an address for the program's own
// readers and writers (data files, tests files, error files). When the
// address cannot be opened the stream has nothing behind it: Opened() is
// false, Read gives 0 and Write throws EStreamError. Finishing (or
// destroying) it finishes the opened stream, which completes a write.
// Used by one thread at a time.

#include <string>

#include "base/stream.h"

namespace vexa {

class TVexaStream : public TStream {
 public:
  TVexaStream(const std::string& address, bool forWriting);
  ~TVexaStream() override;

  bool Opened() const { return stream_ != nullptr; }

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  void Finish() override;

 private:
  std::string address_;
  TStreamPtr stream_;
};

}  // namespace vexa
