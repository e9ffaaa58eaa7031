#include "data/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/work_folders.h"

namespace vexa {
namespace {

constexpr size_t kHeader = 2;

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw EDataError(what + " " + path + ": " + std::strerror(errno));
}

void WriteAll(int fd, const char* data, size_t size, off_t offset, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Ошибка записи во временный файл", path);
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
}

size_t ReadSome(int fd, char* data, size_t size, off_t offset, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Ошибка чтения временного файла", path);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

TStrArray DecodeRecord(const char* record, size_t size) {
  size_t maxCol = static_cast<unsigned char>(record[0]) | (static_cast<unsigned char>(record[1]) << 8);
  TStrArray cols;
  cols.reserve(maxCol + 1);
  size_t pos = kHeader;
  for (size_t c = 0; c <= maxCol; ++c) {
    const char* start = record + pos;
    size_t len = pos < size ? strnlen(start, size - pos) : 0;
    cols.emplace_back(start, len);
    pos += len + 1;
  }
  return cols;
}

std::string EncodeRecord(const TStrArray& columns) {
  size_t maxCol = columns.empty() ? 0 : columns.size() - 1;
  std::string out;
  size_t total = kHeader;
  for (const auto& c : columns) total += c.size() + 1;
  out.reserve(total);
  out += static_cast<char>(maxCol & 0xFF);
  out += static_cast<char>((maxCol >> 8) & 0xFF);
  for (const auto& c : columns) {
    out.append(c.data(), strnlen(c.data(), c.size()));
    out += '\0';
  }
  if (columns.empty()) out += '\0';
  return out;
}

TRecordFile::TRecordFile(int recordSize) : recordSize_(std::max(recordSize, static_cast<int>(kHeader) + 1)) {
  path_ = MakeTempFileName("vexaDatas", ".ppp");
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) Fail("Невозможно создать временный файл", path_);
  blockRecords_ = std::max<int>(1, static_cast<int>(kBlockBytes / static_cast<size_t>(recordSize_)));
}

TRecordFile::~TRecordFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

void TRecordFile::Flush() {
  if (!dirty_ || blockFirst_ < 0) return;
  int last = std::min(count_, blockFirst_ + blockRecords_);
  if (last > blockFirst_) {
    WriteAll(fd_, block_.data(), static_cast<size_t>(last - blockFirst_) * recordSize_,
             static_cast<off_t>(blockFirst_) * recordSize_, path_);
  }
  dirty_ = false;
}

char* TRecordFile::Record(int line) {
  if (line < 0 || line >= count_) return nullptr;
  if (blockFirst_ < 0 || line < blockFirst_ || line >= blockFirst_ + blockRecords_) {
    Flush();
    blockFirst_ = line / blockRecords_ * blockRecords_;
    size_t bytes = static_cast<size_t>(blockRecords_) * recordSize_;
    block_.assign(bytes, '\0');
    ReadSome(fd_, block_.data(), bytes, static_cast<off_t>(blockFirst_) * recordSize_, path_);
  }
  return block_.data() + static_cast<size_t>(line - blockFirst_) * recordSize_;
}

std::string TRecordFile::Get(int line, int col) {
  const char* rec = Record(line);
  if (!rec || col < 0) return {};
  size_t maxCol = static_cast<unsigned char>(rec[0]) | (static_cast<unsigned char>(rec[1]) << 8);
  if (static_cast<size_t>(col) > maxCol) return {};
  size_t pos = kHeader;
  size_t size = static_cast<size_t>(recordSize_);
  for (int c = 0; c < col && pos < size; ++c) pos += strnlen(rec + pos, size - pos) + 1;
  if (pos >= size) return {};
  return std::string(rec + pos, strnlen(rec + pos, size - pos));
}

int TRecordFile::ColCount(int line) {
  const char* rec = Record(line);
  if (!rec) return 0;
  return static_cast<unsigned char>(rec[0]) | (static_cast<unsigned char>(rec[1]) << 8);
}

void TRecordFile::Set(int line, int col, const std::string& value) {
  TStrArray cols;
  if (const char* rec = Record(line)) cols = DecodeRecord(rec, static_cast<size_t>(recordSize_));
  if (static_cast<size_t>(col) >= cols.size()) {
    if (value.empty()) return;
    cols.resize(static_cast<size_t>(col) + 1);
  }
  cols[static_cast<size_t>(col)] = value;
  Store(line, EncodeRecord(cols));
}

void TRecordFile::SetLine(int line, const TStrArray& columns) { Store(line, EncodeRecord(columns)); }

void TRecordFile::Store(int line, const std::string& encoded) {
  if (encoded.size() > static_cast<size_t>(recordSize_)) Grow(encoded.size());
  if (line >= count_) count_ = line + 1;
  char* rec = Record(line);
  std::memcpy(rec, encoded.data(), encoded.size());
  std::memset(rec + encoded.size(), 0, static_cast<size_t>(recordSize_) - encoded.size());
  dirty_ = true;
}

// Rewrites every record into a new file with records at least twice as
// large as before and large enough for `needed` bytes.
void TRecordFile::Grow(size_t needed) {
  Flush();
  size_t newSize = std::max(needed, static_cast<size_t>(recordSize_) * 2);
  if (newSize > static_cast<size_t>(INT32_MAX / 2)) throw EDataError("Строка таблицы слишком велика");
  TRecordFile bigger(static_cast<int>(newSize));
  std::vector<char> in(static_cast<size_t>(blockRecords_) * recordSize_);
  std::vector<char> out;
  for (int first = 0; first < count_; first += blockRecords_) {
    int n = std::min(blockRecords_, count_ - first);
    std::fill(in.begin(), in.end(), '\0');
    ReadSome(fd_, in.data(), static_cast<size_t>(n) * recordSize_, static_cast<off_t>(first) * recordSize_, path_);
    out.assign(static_cast<size_t>(n) * newSize, '\0');
    for (int i = 0; i < n; ++i) {
      std::memcpy(out.data() + static_cast<size_t>(i) * newSize, in.data() + static_cast<size_t>(i) * recordSize_,
                  static_cast<size_t>(recordSize_));
    }
    WriteAll(bigger.fd_, out.data(), out.size(), static_cast<off_t>(first) * static_cast<off_t>(newSize),
             bigger.path_);
  }
  std::swap(path_, bigger.path_);
  std::swap(fd_, bigger.fd_);
  recordSize_ = bigger.recordSize_;
  blockRecords_ = bigger.blockRecords_;
  blockFirst_ = -1;
  block_.clear();
  block_.shrink_to_fit();
}

}  // namespace vexa
