#include "runner/marker_files.h"

#include "base/utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vexa::runner {

void TMarkerFiles::DeleteAll() const {
  ::unlink(stop_path.c_str());
  ::unlink(restart_path.c_str());
}

bool TakeMarker(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  // A marker in a folder we may not write to cannot be deleted but has
  // still been seen.
  return errno != ENOENT && ::access(path.c_str(), F_OK) == 0;
}

namespace {

// The instance name becomes part of a file name: anything beyond letters,
// digits, "-", "_" and "." is written as %XX, so no name can reach another
// folder.
std::string EscapeName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        (c == '.' && !out.empty())) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

TInstanceLock::TInstanceLock(const std::string& instance_name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && *runtime) {
    folder = runtime;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp && *tmp ? tmp : "/tmp";
  }
  if (folder.back() != '/') folder += '/';
  // A running runner was always found by its window title, and titles are
  // found without regard to case: "Reports" and "reports" are one instance.
  path_ = folder + "vexa-runner-" + std::to_string(::getuid()) + "-Runner_" + EscapeName(Utf8Lower(instance_name)) +
          ".lock";
}

TInstanceLock::~TInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool TInstanceLock::Acquire() {
  if (fd_ >= 0) return true;
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem_ = "не удалось открыть " + path_ + ": " + std::strerror(errno);
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

}  // namespace vexa::runner
