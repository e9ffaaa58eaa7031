/*
 * Builds per-user folder paths from the environment and temporary names of the form
 * tick-pid-counter. It creates files under those names with O_EXCL retries. Later it reads the pid
 * back out of such names to delete files whose process has gone. MakeTempFileName and
 * TempFileOwner share that layout, so both must change together. NextTempCounter's atomic is the
 * only shared mutable state.
 */
#include "base/work_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "base/fs_util.h"

namespace vexa {
namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}
}  // namespace

std::string TempFolder() {
  std::string t = Env("TMPDIR");
  if (t.empty() || !DirectoryExists(t)) t = "/tmp";
  return IncludeTrailingSlash(t);
}

std::string LocalAppDataFolder() {
  std::string d = Env("XDG_DATA_HOME");
  if (d.empty()) {
    std::string home = Env("HOME");
    if (!home.empty()) d = home + "/.local/share";
  }
  // If the folder cannot be created, the temporary folder is used, so callers always get a path.
  if (d.empty() || !MakeDirs(d)) return TempFolder();
  return IncludeTrailingSlash(d);
}

std::string GetWorkFolder(std::string_view subfolder) {
  std::string folder = LocalAppDataFolder() + std::string(subfolder);
  MakeDirs(folder);
  return folder;
}

std::string ProgramFolder() {
  // The program's place does not change while it runs: looked up once.
  static const std::string folder = [] {
    char buf[4096];
    // readlink adds no terminating NUL, so only the n bytes it reports are used; one byte of buf
    // stays spare.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string("./");
    return ExtractFilePath(std::string_view(buf, static_cast<size_t>(n)));
  }();
  return folder;
}

uint64_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int32_t NextTempCounter() {
  static std::atomic<int32_t> counter{0};
  int32_t cur = counter.load();
  for (;;) {
    // The counter starts at 0, so the first call gives 1; at INT32_MAX it goes back to 1 instead
    // of overflowing.
    int32_t next = cur == INT32_MAX || cur < 0 ? 1 : cur + 1;
    // On failure compare_exchange_weak reloads cur, so next is recomputed from what another thread
    // stored.
    if (counter.compare_exchange_weak(cur, next)) return next;
  }
}

std::string MakeTempFileName(std::string_view subfolder, std::string_view extension) {
  int32_t n = NextTempCounter();
  std::string folder = GetWorkFolder(subfolder);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string stem = folder + std::to_string(TickCount()) + "-" + std::to_string(::getpid());
  std::string num = std::to_string(n);
  if (extension.empty()) return stem + "." + num;
  // With tick 5000, pid 42 and counter 7, ".ppp" gives folder/5000-42-7.ppp, and no extension
  // gives folder/5000-42.7.
  if (extension[0] == '.') return stem + "-" + num + std::string(extension);
  return stem + "-" + num + "." + std::string(extension);
}

int CreateNewFile(const std::function<std::string()>& nextName, int flags, unsigned mode, std::string& path) {
  // Names repeat only when another process or an earlier run left a file
  // under them; a handful of tries gets past any such leftover.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = nextName();
    // O_EXCL makes open fail with EEXIST on an existing name, so a file already there is never
    // opened or truncated.
    int fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      path = std::move(name);
      return fd;
    }
    // Any other error ends the tries at once and keeps open's errno.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int CreateTempFile(std::string_view subfolder, std::string_view extension, int flags, unsigned mode,
                   std::string& path) {
  return CreateNewFile([&] { return MakeTempFileName(subfolder, extension); }, flags, mode, path);
}

std::optional<long> TempFileOwner(std::string_view fileName) {
  size_t slash = fileName.rfind('/');
  std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  size_t dash = base.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  for (size_t i = 0; i < dash; ++i) {
    if (base[i] < '0' || base[i] > '9') return std::nullopt;
  }
  long pid = 0;
  const char* first = base.data() + dash + 1;
  const char* last = base.data() + base.size();
  auto [p, ec] = std::from_chars(first, last, pid);
  // from_chars accepts a minus sign, and pid <= 0 rejects it and zero. The pid must be followed by
  // '.' or '-', so "5000-42.7" and "5000-42-7.ppp" both give 42.
  if (ec != std::errc() || p == first || pid <= 0 || p == last || (*p != '.' && *p != '-')) return std::nullopt;
  return pid;
}

namespace {
// Signal 0 only checks that the pid exists. Any failure other than ESRCH, such as EPERM for
// another user's process, counts as running; errno is read only when kill fails.
bool ProcessRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// True when nobody holds the file under flock(); the owner of a live table
// keeps it locked while the file is open.
bool NobodyHolds(const std::string& path) {
  // A file that cannot be opened, including a symlink refused by O_NOFOLLOW, counts as held and is
  // kept.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}
}  // namespace

int RemoveStaleTempFiles(std::string_view subfolder, std::string_view extension) {
  std::string folder = GetWorkFolder(subfolder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  // Paths are gathered first and removed after closedir, so the folder is not changed while
  // readdir walks it.
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (!name.ends_with(extension)) continue;
    std::optional<long> owner = TempFileOwner(name);
    if (!owner || *owner == ::getpid() || ProcessRuns(*owner)) continue;
    stale.push_back(folder + "/" + std::string(name));
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& path : stale) {
    // The flock test is a second guard: a file some process still locks is kept even when the pid
    // in its name is gone.
    if (NobodyHolds(path) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace vexa
