/*
 * Names, reads, writes and lists the page files, each a QPicture stream followed by an 8-byte
 * little-endian trailer of two int32 values. WritePageFile appends the trailer and publishes the
 * file by rename, ReadPageTrailer reads only the last 8 bytes, and LoadPagePicture hands Qt
 * everything before them. PageFileName and PageNumberOfFile map back and forth on canonical names,
 * which lets ListPages skip every other file in the folder, such as the busy marker or a leftover
 * ".part".
 */
#include "printing/pages/page_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa {
namespace {

// Least significant byte first, whatever the host's byte order: 258 gives the bytes 02 01 00 00.
void PutInt32(char* out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Reverses PutInt32; going through uint32_t lets negative values come back, so FF FF FF FF reads
// as -1.
int32_t GetInt32(const unsigned char* in) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

std::string DefaultPagesFolder() {
  std::string folder = LocalAppDataFolder();  // ends in "/"
  return folder + "VexaPrintingPages";
}

std::string PageFileName(int pageNo) {
  // A negative number is named as page 0; numbers over four digits are not cut, so 12345 gives
  // "12345.emf".
  std::string digits = std::to_string(pageNo < 0 ? 0 : pageNo);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits + kPageExtension;
}

std::optional<int> PageNumberOfFile(const std::string& name) {
  const size_t ext = std::strlen(kPageExtension);
  // The name must be longer than the extension and end with it, so ".emf" alone is rejected.
  if (name.size() <= ext || name.compare(name.size() - ext, ext, kPageExtension) != 0) return std::nullopt;
  const std::string digits = name.substr(0, name.size() - ext);
  if (digits.size() < 4) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  // Only canonical names count: "00007.emf" parses to 7, but PageFileName(7) is "0007.emf", so it
  // is rejected; "0000.emf" is accepted as page 0.
  if (PageFileName(value) != name) return std::nullopt;
  return value;
}

TPageTrailer ReadPageTrailer(const std::string& path) {
  TPageTrailer t;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened keeps the zero trailer, the same as a file shorter than 8 bytes.
  if (fd < 0) return t;
  unsigned char buf[8];
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size >= 8 && ::pread(fd, buf, 8, size - 8) == 8) {
    t.taskType = GetInt32(buf);
    t.usedHeight = GetInt32(buf + 4);
  }
  ::close(fd);
  return t;
}

void WritePageFile(const std::string& path, const QPicture& picture, const TPageTrailer& trailer) {
  QByteArray bytes(picture.data(), static_cast<qsizetype>(picture.size()));
  char tail[8];
  PutInt32(tail, trailer.taskType);
  PutInt32(tail + 4, trailer.usedHeight);
  bytes.append(tail, 8);
  // The temporary file sits beside the target, so the rename stays on one filesystem and replaces
  // `path` in one step.
  const std::string temp = path + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("Не удалось записать страницу " + path + ": " + std::strerror(errno));
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    // An interrupted write is retried; a partial write moves p on and shrinks left until every
    // byte is out.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written or a real error removes the temporary file, so no ".part" is left behind.
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw std::runtime_error("Не удалось записать страницу " + path + ": " + std::strerror(err));
    }
    p += n;
    left -= n;
  }
  // Page files are scratch output of one pass: no fsync (a crash loses the
  // pass anyway), but the rename keeps a polling reader from half a page.
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("Не удалось записать страницу " + path + ": " + std::strerror(err));
  }
}

bool LoadPagePicture(const std::string& path, QPicture& picture) {
  std::string content;
  if (!ReadWholeFile(path, content) || content.size() < 8) return false;
  // Drops the 8 trailer bytes; a file of exactly 8 bytes hands an empty stream to load.
  QByteArray bytes(content.data(), static_cast<qsizetype>(content.size() - 8));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  return picture.load(&buffer);
}

std::vector<int> ListPages(const std::string& folder) {
  std::vector<int> pages;
  std::error_code ec;
  // A missing or unreadable folder sets ec and yields an empty list instead of throwing; an error
  // while iterating ends the scan early.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto n = PageNumberOfFile(it->path().filename().string())) pages.push_back(*n);
  }
  // Directory order is unspecified, hence the sort.
  std::sort(pages.begin(), pages.end());
  return pages;
}

}  // namespace vexa
