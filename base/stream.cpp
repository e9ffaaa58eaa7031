/*
 * Provides the byte stream base and two streams: one over a local file and one over a string in
 * memory. The base defaults make a stream read-only, unable to seek and of unknown size. Its
 * helpers loop over Read and Write in 64 KiB chunks until Read returns 0. TFileStream wraps a
 * POSIX descriptor, retries calls interrupted by signals and turns failures into EStreamError with
 * the path and the system's error text. TStringStream keeps a position that may pass the end of
 * its data; a write there first pads the gap with zero bytes.
 */
#include "base/stream.h"

#include "base/fs_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexa {

// Derived streams that do not override this are read-only.
size_t TStream::Write(const void*, size_t) { throw EStreamError("Stream is read-only"); }

int64_t TStream::Seek(int64_t, SeekOrigin) { throw EStreamError("Stream does not support seeking"); }

int64_t TStream::Size() { return -1; }

void TStream::WriteString(std::string_view text) {
  // An empty text skips Write, so it does not throw even on a read-only stream.
  if (!text.empty()) Write(text.data(), text.size());
}

std::string TStream::ReadAll() {
  std::string out;
  char buf[65536];
  for (;;) {
    size_t n = Read(buf, sizeof buf);
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

int64_t TStream::CopyFrom(TStream& source) {
  char buf[65536];
  int64_t total = 0;
  for (;;) {
    // A failing Write throws, so the total is returned only when everything was copied.
    size_t n = source.Read(buf, sizeof buf);
    if (n == 0) break;
    Write(buf, n);
    total += static_cast<int64_t>(n);
  }
  return total;
}

namespace {
std::string ErrnoText(const std::string& what, const std::string& path) {
  // Must run right after the failing call, before anything else can change errno.
  return what + " \"" + path + "\": " + std::strerror(errno);
}
}  // namespace

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path) {
  // O_CLOEXEC keeps the descriptor from being inherited by programs started with exec. The 0666
  // mode is reduced by the umask.
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::Read: flags |= O_RDONLY; break;
    case FileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
  }
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) {
    throw EStreamError(ErrnoText(mode == FileMode::Read ? "Cannot open file" : "Cannot create file",
                                 path));
  }
  // Opening a folder read-only succeeds on POSIX, so it is caught here. The write modes already
  // fail on a folder.
  if (mode == FileMode::Read) {
    struct stat st{};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      // Set after close(), which could change errno, so the message names the folder case.
      errno = EISDIR;
      throw EStreamError(ErrnoText("Cannot open file", path));
    }
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  for (;;) {
    // A short read is returned as is. Only EINTR is retried.
    ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw EStreamError(ErrnoText("Cannot read file", path_));
  }
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  size_t left = count;
  while (left > 0) {
    // write() may take fewer bytes than asked, so the loop continues until all are written.
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EStreamError(ErrnoText("Cannot write file", path_));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return count;
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  if (r < 0) throw EStreamError(ErrnoText("Cannot seek in file", path_));
  return r;
}

int64_t TFileStream::Size() {
  struct stat st{};
  // A failed fstat reports -1, the same as a stream that cannot tell its size.
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(fd_, size) != 0) throw EStreamError(ErrnoText("Cannot resize file", path_));
}

void TFileStream::Sync() {
  if (Durability() == TDurability::Deferred) return;  // the run syncs at its end
  if (::fsync(fd_) != 0) throw EStreamError(ErrnoText("Cannot flush file", path_));
}

size_t TStringStream::Read(void* buffer, size_t count) {
  // A position at or past the end reads as the end.
  if (pos_ >= data_.size()) return 0;
  size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

size_t TStringStream::Write(const void* buffer, size_t count) {
  // Writing past the end pads with zero bytes. Example: data "ab" at position 5, writing "xy",
  // gives "ab\0\0\0xy" and position 7.
  if (pos_ > data_.size()) data_.resize(pos_, '\0');
  size_t overlap = std::min(count, data_.size() - pos_);
  // Overwrites up to overlap bytes and inserts the rest. Example: "abcd" at position 2, writing
  // "XYZ", gives overlap 2 and "abXYZ".
  data_.replace(pos_, overlap, static_cast<const char*>(buffer), count);
  pos_ += count;
  return count;
}

int64_t TStringStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0
                 : origin == SeekOrigin::Current ? static_cast<int64_t>(pos_)
                                                 : static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  // Only negative targets fail. A position past the end is allowed and affects reads and writes as
  // above.
  if (target < 0) throw EStreamError("Invalid stream position");
  pos_ = static_cast<size_t>(target);
  return target;
}

}  // namespace vexa
