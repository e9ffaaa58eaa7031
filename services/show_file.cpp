/*
 * Opens a file with its associated program and, when asked, removes it later. Deletion runs on a
 * detached thread that waits ten seconds, then checks every 300 ms whether any process still has
 * the file open, found by matching the links in /proc/<pid>/fd against the file's resolved path,
 * and unlinks it once none does.
 */
#include "services/show_file.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/fs_util.h"
#include "base/ui_services.h"

namespace vexa {
namespace {

// True when some process has `path` open (looked up in /proc/*/fd).
bool HeldOpen(const std::string& path) {
  char real[PATH_MAX];
  // Descriptor links in /proc show resolved absolute paths, so the name is resolved the same way
  // before comparing; a name that cannot be resolved counts as not held.
  if (!::realpath(path.c_str(), real)) return false;
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool held = false;
  while (dirent* p = ::readdir(proc)) {
    if (held) break;
    // Only numeric entries of /proc are processes.
    if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
    std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    // Processes whose fd folder cannot be opened, such as other users' or ones that just exited,
    // are skipped.
    if (!fds) continue;
    while (dirent* f = ::readdir(fds)) {
      char target[PATH_MAX];
      std::string link = fdDir + "/" + f->d_name;
      // readlink adds no terminating zero, so the match compares the length n with strlen(real)
      // and then the bytes.
      ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && static_cast<size_t>(n) == std::strlen(real) && std::memcmp(target, real, n) == 0) {
        held = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return held;
}

}  // namespace

bool ShowFile(const std::string& fileName, const std::string& params, bool deleteAfterwards) {
  // An empty name opens nothing and starts no deletion.
  if (fileName.empty()) return false;
  bool opened = Ui().OpenWithProgram(fileName, params);
  if (deleteAfterwards) {
    // The name is captured by value because the detached thread outlives this call, which returns
    // without waiting for the deletion.
    std::thread([fileName] {
      // Gives the started program time to open the file before the first check.
      std::this_thread::sleep_for(std::chrono::seconds(10));
      while (FileExists(fileName)) {
        if (!HeldOpen(fileName)) ::unlink(fileName.c_str());
        // The loop ends only once the file no longer exists.
        if (FileExists(fileName)) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    }).detach();
  }
  return opened;
}

}  // namespace vexa
