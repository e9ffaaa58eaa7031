/*
 * Opens local files either under an flock advisory lock, retrying after a short random pause while
 * another holder has it, or as a plain read of a file that exists.
 */
#include "services/local_files.h"

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "base/fs_util.h"

namespace vexa {

std::unique_ptr<TFileStream> OpenLocalFileLocked(const std::string& path, FileMode mode) {
  if (mode == FileMode::Create) return nullptr;
  // One generator per thread, seeded once, so threads never share its state.
  thread_local std::minstd_rand pause(std::random_device{}());
  const int lockKind = mode == FileMode::Read ? LOCK_SH : LOCK_EX;
  for (;;) {
    std::unique_ptr<TFileStream> file;
    try {
      file = std::make_unique<TFileStream>(path, mode);
    } catch (const EStreamError&) {
      return nullptr;
    }
    if (::flock(file->Handle(), lockKind | LOCK_NB) == 0) return file;
    // An interrupted flock is retried like a held lock; any other error gives up.
    if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
    file.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(pause() % 50));
  }
}

}  // namespace vexa

namespace vexa {

std::unique_ptr<TFileStream> OpenExistingLocalFile(const std::string& path) {
  if (!FileExists(path)) return nullptr;
  try {
    return std::make_unique<TFileStream>(path, FileMode::Read);
  } catch (const EStreamError&) {
    return nullptr;
  }
}

}  // namespace vexa
