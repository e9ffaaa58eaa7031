/*
 * Builds content identities from bytes in memory or from local files, and decides whether a local
 * file has changed. Only regular files count as existing. LocalFileChanged first compares size and
 * nanosecond mtime from stat, and hashes the file only when that shortcut cannot answer.
 */
#include "editor/reportgrid/data_file_identity.h"

#include <sys/stat.h>

#include "base/stream.h"
#include "services/file_info.h"

namespace vexa {

namespace {

std::optional<struct stat> StatFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st;
}

// The modification time is expressed as nanoseconds since the epoch from the POSIX st_mtim field.
int64_t MtimeNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

TDataFileIdentity TDataFileIdentity::OfContent(const std::optional<std::string>& bytes) {
  TDataFileIdentity id;
  // With no bytes, every field stays at its default, which reads as a missing file.
  if (!bytes) return id;
  id.exists = true;
  id.size = bytes->size();
  TStringStream stream(*bytes);
  id.digest = Md5Hex(stream);
  return id;
}

TDataFileIdentity TDataFileIdentity::OfLocalFile(const std::string& path) {
  TDataFileIdentity id;
  const std::optional<struct stat> st = StatFile(path);
  if (!st) return id;
  const std::string digest = FileMd5(path);
  if (digest == "0") return id;  // could not be read
  id.exists = true;
  id.size = static_cast<uint64_t>(st->st_size);
  id.mtimeNs = MtimeNs(*st);
  id.digest = digest;
  return id;
}

bool TDataFileIdentity::SameContent(const TDataFileIdentity& other) const {
  if (exists != other.exists) return false;
  // Two missing identities are equal whatever their other fields hold; mtime never takes part in
  // the comparison.
  return !exists || (size == other.size && digest == other.digest);
}

bool LocalFileChanged(const std::string& path, const TDataFileIdentity& known) {
  const std::optional<struct stat> st = StatFile(path);
  // A file that is now missing or not a regular file has changed only if it existed before.
  if (!st) return known.exists;
  // The shortcut needs a known nonzero mtime; identities from OfContent have none, so they are
  // always compared by digest.
  if (known.exists && known.mtimeNs != 0 && static_cast<uint64_t>(st->st_size) == known.size &&
      MtimeNs(*st) == known.mtimeNs) {
    return false;
  }
  return !TDataFileIdentity::OfLocalFile(path).SameContent(known);
}

}  // namespace vexa
