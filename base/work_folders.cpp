#include "base/work_folders.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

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
  if (d.empty() || !MakeDirs(d)) return TempFolder();
  return IncludeTrailingSlash(d);
}

std::string GetWorkFolder(std::string_view subfolder) {
  std::string folder = LocalAppDataFolder() + std::string(subfolder);
  MakeDirs(folder);
  return folder;
}

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return ExtractFilePath(std::string_view(buf, static_cast<size_t>(n)));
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
    int32_t next = cur == INT32_MAX || cur < 0 ? 1 : cur + 1;
    if (counter.compare_exchange_weak(cur, next)) return next;
  }
}

std::string MakeTempFileName(std::string_view subfolder, std::string_view extension) {
  int32_t n = NextTempCounter();
  std::string folder = GetWorkFolder(subfolder);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string t = std::to_string(TickCount());
  std::string num = std::to_string(n);
  if (extension.empty()) return folder + t + "." + num;
  if (extension[0] == '.') return folder + t + num + std::string(extension);
  return folder + t + num + "." + std::string(extension);
}

}  // namespace vexa
