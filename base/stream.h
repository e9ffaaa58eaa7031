#pragma once
// Byte streams. Every file access of the program goes through TStream: local
// files, remote files, gzip layers and reversed views all look the same to
// readers and writers. Streams are used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vexa {

// Errors of the stream layer. The message is the text users see.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SeekOrigin { Begin, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads at most `count` bytes into `buffer`; returns how many were read,
  // 0 at the end. Throws EStreamError on a failure.
  virtual size_t Read(void* buffer, size_t count) = 0;

  // Writes all `count` bytes or throws EStreamError. Read-only streams throw.
  virtual size_t Write(const void* buffer, size_t count);

  // Moves the position; streams that cannot seek throw EStreamError.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin);

  // Size in bytes, or -1 when the stream cannot tell.
  virtual int64_t Size();

  // Completes the stream: streams whose write only takes effect at the end
  // (a file moved into place, an HTTP request, a gzip trailer) do that work
  // here and throw EStreamError when it fails. Afterwards the stream takes no
  // more writes. Destroying such a stream without Finish() completes it too,
  // but a failure can then only be dropped. The default does nothing.
  virtual void Finish() {}

  int64_t Position() { return Seek(0, SeekOrigin::Current); }

  // Convenience helpers built on Read/Write.
  void WriteString(std::string_view text);
  // Reads everything from the current position to the end.
  std::string ReadAll();
  // Copies the rest of `source` into this stream; returns the byte count.
  int64_t CopyFrom(TStream& source);
};

using TStreamPtr = std::unique_ptr<TStream>;

enum class FileMode { Read, Create, ReadWrite };

// A local file. Create truncates or creates; ReadWrite opens an existing file
// or creates it without truncating.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, FileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;

  // Sets the file size (grows with zeros or cuts).
  void SetSize(int64_t size);
  // Flushes the file to the disk (fsync).
  void Sync();
  const std::string& Path() const { return path_; }
  int Handle() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// A stream over a byte string held in memory.
class TStringStream : public TStream {
 public:
  TStringStream() = default;
  explicit TStringStream(std::string data) : data_(std::move(data)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace vexa
