/*
 * Implements TLockedFileStream. Create mode writes into a uniquely named temporary file beside the
 * target, and Finish moves that file over the target; Read mode opens the target itself under a
 * shared lock. A rename that fails is handed to a detached thread counted in g_pendingMoves under
 * g_movesMutex, and WaitForPendingMoves blocks until that count is back to zero. finished_ makes
 * Finish and Abandon act at most once. failed_, set by a failing Write or Sync, makes Finish
 * delete the temporary file instead of moving it.
 */
#include "services/locked_file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "services/local_files.h"

namespace vexa {
namespace {

std::mutex g_movesMutex;
std::condition_variable g_movesDone;
int g_pendingMoves = 0;

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder standing under the target's name is removed; a folder that
// holds anything is never deleted to make room for a file. A symbolic link is
// not a folder here: the rename replaces the link and leaves what it points
// to alone.
bool MoveIntoPlace(const std::string& temp, const std::string& target) {
  // rmdir removes only an empty folder and its result is ignored; a folder that is left in place
  // makes the rename fail.
  if (IsFolder(target)) ::rmdir(target.c_str());
  if (::rename(temp.c_str(), target.c_str()) != 0) return false;
  // Syncing the parent folder makes the rename itself survive a crash.
  SyncParentDirectory(target);
  return true;
}

void StartBackgroundMove(std::string temp, std::string target) {
  {
    std::lock_guard<std::mutex> lock(g_movesMutex);
    // The count is raised before the thread starts, so a WaitForPendingMoves called right after
    // cannot miss this move.
    ++g_pendingMoves;
  }
  std::thread([temp = std::move(temp), target = std::move(target)] {
    std::this_thread::yield();
    bool moved = false;
    // 600 attempts 100 ms apart give about one minute.
    for (int attempt = 0; attempt < 600 && !moved; ++attempt) {
      moved = MoveIntoPlace(temp, target);
      if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!moved) ::unlink(temp.c_str());
    std::lock_guard<std::mutex> lock(g_movesMutex);
    if (--g_pendingMoves == 0) g_movesDone.notify_all();
  }).detach();
}

// Creates a new file under a name no other stream uses. O_EXCL keeps two
// processes that meet on the same tick from sharing a temporary file.
std::unique_ptr<TFileStream> CreateUniqueTemp(const std::string& target, std::string& name) {
  for (;;) {
    name = target + "." + std::to_string(NextTempCounter()) + "." + std::to_string(TickCount());
    // O_EXCL fails with EEXIST on a taken name, and only that error loops to build a new name.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return std::make_unique<TFileStream>(name, FileMode::ReadWrite);
    }
    if (errno != EEXIST) {
      throw EStreamError("Cannot create file \"" + target + "\": " + std::strerror(errno));
    }
  }
}

}  // namespace

void WaitForPendingMoves() {
  std::unique_lock<std::mutex> lock(g_movesMutex);
  g_movesDone.wait(lock, [] { return g_pendingMoves == 0; });
}

TLockedFileStream::TLockedFileStream(const std::string& fileName, Mode mode) : target_(fileName) {
  if (mode == Mode::Create) {
    file_ = CreateUniqueTemp(target_, temp_);
  } else {
    // temp_ equal to target_ is how Finish and Abandon recognise Read mode and leave the file on
    // disk.
    temp_ = target_;
    file_ = OpenLocalFileLocked(target_, FileMode::Read);
    if (!file_) throw EStreamError("Cannot open file \"" + target_ + "\"");
  }
}

TLockedFileStream::~TLockedFileStream() {
  try {
    Finish();
  } catch (...) {
    // Dropped: the target keeps its old content.
  }
}

size_t TLockedFileStream::Read(void* buffer, size_t count) {
  if (!file_) throw EStreamError("Stream is closed");
  return file_->Read(buffer, count);
}

size_t TLockedFileStream::Write(const void* buffer, size_t count) {
  if (!file_) throw EStreamError("Stream is closed");
  try {
    return file_->Write(buffer, count);
  } catch (...) {
    // The partly written temporary file must never reach the target.
    failed_ = true;
    throw;
  }
}

int64_t TLockedFileStream::Seek(int64_t offset, SeekOrigin origin) {
  if (!file_) throw EStreamError("Stream is closed");
  return file_->Seek(offset, origin);
}

int64_t TLockedFileStream::Size() { return file_ ? file_->Size() : -1; }

void TLockedFileStream::Abandon() {
  if (finished_) return;
  finished_ = true;
  file_.reset();
  if (temp_ != target_) ::unlink(temp_.c_str());
}

void TLockedFileStream::Finish() {
  if (finished_) return;
  finished_ = true;
  if (temp_ == target_) {
    file_.reset();
    return;
  }
  std::string error;
  try {
    if (!failed_) file_->Sync();
  } catch (const EStreamError& e) {
    failed_ = true;
    error = e.what();
  }
  file_.reset();
  if (!failed_ && IsFolder(target_)) {
    ::rmdir(target_.c_str());
    // Checked again after rmdir: a folder still there holds something.
    if (IsFolder(target_)) {
      failed_ = true;
      error = "Cannot write file \"" + target_ + "\": a folder of that name is in the way";
    }
  }
  if (failed_) {
    ::unlink(temp_.c_str());
    throw EStreamError(error.empty() ? "Cannot write file \"" + target_ + "\"" : error);
  }
  // A failed rename is not an error here; the background thread keeps trying.
  if (!MoveIntoPlace(temp_, target_)) StartBackgroundMove(temp_, target_);
}

}  // namespace vexa
