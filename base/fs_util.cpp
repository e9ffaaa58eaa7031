#include "base/fs_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/work_folders.h"

namespace vexa {

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindInPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(start, end - start);
    // An empty entry would mean the current folder: programs are not taken from there.
    if (!folder.empty()) {
      const std::string candidate = folder.back() == '/' ? folder + name : folder + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::string cur;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    cur = path.substr(0, slash);
    pos = slash + 1;
    if (cur.empty()) continue;
    if (::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return DirectoryExists(path);
}

bool FileIsWritable(const std::string& path) {
  if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
  std::string dir = ExtractFilePath(path);
  if (dir.empty()) dir = ".";
  while (dir.size() > 1 && !DirectoryExists(dir)) {
    dir.pop_back();
    dir = ExtractFilePath(dir);
    if (dir.empty()) dir = ".";
  }
  return ::access(dir.c_str(), W_OK) == 0;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  content.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

namespace {
TDurability g_durability = TDurability::Each;
}  // namespace

void SetDurability(TDurability durability) { g_durability = durability; }
TDurability Durability() { return g_durability; }

bool SyncPaths(const std::vector<std::string>& paths, std::string& failed) {
  // Flushes issued together are committed together by the file system; one
  // after the other, each waits for a commit of its own.
  std::atomic<size_t> next{0};
  std::mutex guard;
  bool ok = true;
  int error = 0;
  auto flushSome = [&] {
    for (size_t i; (i = next++) < paths.size();) {
      const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
      const bool flushed = fd >= 0 && ::fsync(fd) == 0;
      const int why = errno;
      if (fd >= 0) ::close(fd);
      if (flushed) continue;
      std::lock_guard lock(guard);
      if (ok) {
        ok = false;
        failed = paths[i];
        error = why;
      }
    }
  };
  std::vector<std::thread> threads;
  const size_t count = std::min<size_t>(16, paths.size());
  for (size_t t = 1; t < count; ++t) threads.emplace_back(flushSome);
  flushSome();
  for (std::thread& t : threads) t.join();
  errno = error;
  return ok;
}

void SyncParentDirectory(const std::string& path) {
  if (g_durability == TDurability::Deferred) return;
  std::string dir = ExtractFilePath(path);
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool WriteFileSafely(const std::string& path, std::string_view content) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(NextTempCounter());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const char* p = content.data();
  size_t left = content.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && g_durability == TDurability::Each && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  SyncParentDirectory(path);
  return true;
}

bool DeleteTree(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  std::string base = IncludeTrailingSlash(path);
  bool ok = true;
  // Subfolders first, then files, as users of the old program expect the
  // deletion to stop at the first thing that cannot be removed.
  for (int pass = 0; pass < 2 && ok; ++pass) {
    ::rewinddir(d);
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      std::string child = base + e->d_name;
      struct stat st{};
      if (::lstat(child.c_str(), &st) != 0) {
        ok = false;
        break;
      }
      bool isDir = S_ISDIR(st.st_mode);
      if (pass == 0 && isDir) {
        if (!DeleteTree(child)) {
          ok = false;
          break;
        }
      } else if (pass == 1 && !isDir) {
        if (::unlink(child.c_str()) != 0) {
          ok = false;
          break;
        }
      }
    }
  }
  ::closedir(d);
  return ok && ::rmdir(path.c_str()) == 0;
}

std::string ExtractFilePath(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string IncludeTrailingSlash(std::string_view path) {
  std::string s(path);
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

}  // namespace vexa
