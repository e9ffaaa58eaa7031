#include "data/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>

#include "base/work_folders.h"

namespace vexa {
namespace {

// Record header: highest column (2 bytes), kind (1 byte).
constexpr size_t kHeader = 3;
constexpr char kInline = 0;
constexpr char kOverflow = 1;
// Overflow reference after the header: offset (8), length (4), capacity (4).
constexpr size_t kRefOffset = kHeader, kRefLength = kHeader + 8, kRefCapacity = kHeader + 12;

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

// Reads what the file holds; bytes beyond its end stay as they are (zero).
void ReadSome(int fd, char* data, size_t size, off_t offset, const std::string& path) {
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
}

template <class U>
U GetLE(const char* p, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = bytes; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<U>(v);
}

void PutLE(char* p, uint64_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<char>(v & 0xFF);
}

// The cells with a value: column (2 bytes), value, zero byte.
std::string EncodeCells(const TLine& cells) {
  std::string out;
  cells.ForEach([&](int col, const std::string& v) {
    if (v.empty()) return;
    char c[2];
    PutLE(c, static_cast<uint64_t>(col), 2);
    out.append(c, 2);
    out += v;
    out += '\0';
  });
  return out;
}

// A cell's value is never empty, so a zero where a value would start ends
// the list (the zero fill after the last cell).
void DecodeCells(const char* p, size_t size, TLine& out) {
  size_t pos = 0;
  while (pos + 3 <= size && p[pos + 2] != '\0') {
    int col = GetLE<int>(p + pos, 2);
    size_t len = strnlen(p + pos + 2, size - pos - 2);
    out.Slot(col).assign(p + pos + 2, len);
    pos += 2 + len + 1;
  }
}

std::string UpToZero(const std::string& v) {
  return std::string(v.data(), strnlen(v.data(), v.size()));
}

}  // namespace

TRecordFile::TRecordFile(int recordSize)
    : recordSize_(std::clamp(recordSize, kMinRecordSize, kMaxRecordSize)),
      pageRecords_(kPageBytes / recordSize_),
      pageBytes_(static_cast<int64_t>(pageRecords_) * recordSize_) {
  // Files left by programs that were killed while they held long tables
  // are removed once per process, before its first table is made.
  static std::once_flag swept;
  std::call_once(swept, [] { RemoveStaleTempFiles("vexaDatas", ".ppp"); });
  fd_ = CreateTempFile("vexaDatas", ".ppp", O_RDWR, 0600, path_);
  if (fd_ < 0) {
    int err = errno;
    std::string folder = GetWorkFolder("vexaDatas");
    errno = err;
    Fail("Невозможно создать временный файл в", folder);
  }
  // The lock tells a later sweep that this file's owner still runs, even
  // when another process has come to carry a dead owner's id.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

TRecordFile::~TRecordFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

int64_t TRecordFile::Allocate(int64_t bytes) {
  int64_t at = end_;
  end_ += bytes;
  return at;
}

int64_t TRecordFile::PageOffset(int page) const {
  auto it = runs_.upper_bound(page);
  if (it == runs_.begin()) return -1;
  --it;
  if (page >= it->first + it->second.count) return -1;
  return it->second.offset + static_cast<int64_t>(page - it->first) * pageBytes_;
}

int64_t TRecordFile::AddPage(int page) {
  int64_t at = Allocate(pageBytes_);
  auto it = runs_.upper_bound(page);
  if (it != runs_.begin()) {
    auto prev = std::prev(it);
    TRun& run = prev->second;
    if (prev->first + run.count == page && run.offset + run.count * pageBytes_ == at)
      ++run.count;
    else
      runs_.emplace_hint(it, page, TRun{at, 1});
  } else {
    runs_.emplace_hint(it, page, TRun{at, 1});
  }
  // A buffer that ends where the new page starts takes it in: filling a table
  // in order then writes whole buffers, not single pages.
  if (blockOffset_ >= 0 && blockOffset_ + static_cast<int64_t>(block_.size()) == at &&
      block_.size() + static_cast<size_t>(pageBytes_) <= kBlockBytes) {
    block_.resize(block_.size() + static_cast<size_t>(pageBytes_), '\0');
  }
  return at;
}

void TRecordFile::Flush() {
  if (!dirty_ || blockOffset_ < 0) return;
  WriteAll(fd_, block_.data(), block_.size(), static_cast<off_t>(blockOffset_), path_);
  dirty_ = false;
}

char* TRecordFile::Record(int line, bool create) {
  const int page = line / pageRecords_;
  int64_t at = PageOffset(page);
  if (at < 0) {
    if (!create) return nullptr;
    at = AddPage(page);
  }
  const int64_t blockEnd = blockOffset_ + static_cast<int64_t>(block_.size());
  if (blockOffset_ < 0 || at < blockOffset_ || at + pageBytes_ > blockEnd) {
    Flush();
    // Continuing a walk loads a whole buffer of pages, up to the next
    // overflow area; a jump one page.
    int64_t bytes = pageBytes_;
    if (blockOffset_ >= 0 && at == blockEnd) {
      auto area = overflows_.upper_bound(at);
      int64_t pagesEnd = area == overflows_.end() ? end_ : area->first;
      int64_t most = std::max<int64_t>(pageBytes_,
                                       static_cast<int64_t>(kBlockBytes) / pageBytes_ * pageBytes_);
      bytes = std::min(most, (pagesEnd - at) / pageBytes_ * pageBytes_);
    }
    block_.assign(static_cast<size_t>(bytes), '\0');
    ReadSome(fd_, block_.data(), block_.size(), static_cast<off_t>(at), path_);
    blockOffset_ = at;
  }
  return block_.data() + (at - blockOffset_) +
         static_cast<int64_t>(line % pageRecords_) * recordSize_;
}

void TRecordFile::Decode(int line, TLine& out) {
  const char* rec = Record(line, false);
  if (!rec) return;
  const int maxCol = GetLE<int>(rec, 2);
  if (rec[2] == kOverflow) {
    const auto at = GetLE<int64_t>(rec + kRefOffset, 8);
    const auto length = GetLE<size_t>(rec + kRefLength, 4);
    std::vector<char> cells(length);
    ReadSome(fd_, cells.data(), length, static_cast<off_t>(at), path_);
    DecodeCells(cells.data(), length, out);
  } else {
    DecodeCells(rec + kHeader, static_cast<size_t>(recordSize_) - kHeader, out);
  }
  if (maxCol > out.Highest()) out.Slot(maxCol);
}

void TRecordFile::Encode(int line, const TLine& cells) {
  const std::string bytes = EncodeCells(cells);
  char* rec = Record(line, true);
  PutLE(rec, static_cast<uint64_t>(std::max(0, cells.Highest())), 2);
  if (rec[2] == kOverflow && bytes.size() <= GetLE<size_t>(rec + kRefCapacity, 4)) {
    WriteAll(fd_, bytes.data(), bytes.size(),
             static_cast<off_t>(GetLE<int64_t>(rec + kRefOffset, 8)), path_);
    PutLE(rec + kRefLength, bytes.size(), 4);
  } else if (rec[2] == kInline && bytes.size() <= static_cast<size_t>(recordSize_) - kHeader) {
    std::memcpy(rec + kHeader, bytes.data(), bytes.size());
    std::memset(rec + kHeader + bytes.size(), 0,
                static_cast<size_t>(recordSize_) - kHeader - bytes.size());
  } else {
    // Overflow areas are only ever written directly, never through the page
    // buffer, which holds pages alone.
    size_t old = rec[2] == kOverflow ? GetLE<size_t>(rec + kRefCapacity, 4) : 0;
    size_t capacity = std::max(bytes.size(), 2 * old);
    if (capacity > UINT32_MAX) throw EDataError("Строка таблицы слишком велика");
    int64_t at = Allocate(static_cast<int64_t>(capacity));
    overflows_.emplace(at, at + static_cast<int64_t>(capacity));
    WriteAll(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at), path_);
    rec[2] = kOverflow;
    PutLE(rec + kRefOffset, static_cast<uint64_t>(at), 8);
    PutLE(rec + kRefLength, bytes.size(), 4);
    PutLE(rec + kRefCapacity, capacity, 4);
  }
  dirty_ = true;
}

void TRecordFile::Commit() {
  if (!heldDirty_) return;
  Encode(heldLine_, held_);
  heldDirty_ = false;
}

TLine& TRecordFile::Line(int line) {
  if (line == heldLine_) return held_;
  Commit();
  held_.Clear();
  heldLine_ = -1;
  Decode(line, held_);
  heldLine_ = line;
  return held_;
}

std::string TRecordFile::Get(int line, int col) {
  if (line < 0 || line > highest_) return {};
  return LineValue(&Line(line), col);
}

int TRecordFile::ColCount(int line) {
  if (line < 0 || line > highest_) return 0;
  return LineColCount(&Line(line));
}

std::vector<TCell> TRecordFile::Cells(int line) {
  if (line < 0 || line > highest_) return {};
  return LineCells(&Line(line));
}

void TRecordFile::Set(int line, int col, const std::string& value) {
  TLine& l = Line(line);
  std::string v = UpToZero(value);
  if (v.empty() && col > l.Highest()) return;
  l.Slot(col) = std::move(v);
  heldDirty_ = true;
  highest_ = std::max(highest_, line);
}

void TRecordFile::SetLine(int line, const TLine& cells) {
  TLine& l = Line(line);
  l.Clear();
  cells.ForEach([&](int col, const std::string& v) { l.Slot(col) = UpToZero(v); });
  heldDirty_ = true;
  if (cells.Highest() >= 0) highest_ = std::max(highest_, line);
}

int TRecordFile::NextLine(int after) {
  Commit();  // the held line gets its page
  const int line = std::max(after + 1, 0);
  const int page = line / pageRecords_;
  int found = -1;
  auto it = runs_.upper_bound(page);
  if (it != runs_.begin() && page < std::prev(it)->first + std::prev(it)->second.count) {
    found = line;
  } else if (it != runs_.end()) {
    found = it->first * pageRecords_;
  }
  return found >= 0 && found <= highest_ ? found : -1;
}

}  // namespace vexa
