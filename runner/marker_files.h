#pragma once
// Marker files beside the runner's executable through which other programs
// ask a running runner to stop (".stop") or to restart its child
// (".restart"): the executable's full path with the suffix appended.

#include <string>

namespace vexa::runner {

struct TMarkerFiles {
  std::string stop_path;
  std::string restart_path;

  static TMarkerFiles ForExecutable(const std::string& exe_path) {
    return {exe_path + ".stop", exe_path + ".restart"};
  }
  // Removes both (left over from an earlier run).
  void DeleteAll() const;
};

// True when the marker existed; it is deleted either way. A marker that
// cannot be deleted is still reported once (the caller stops watching).
bool TakeMarker(const std::string& path);

// Is one instance of the runner with this name already running for this
// user? The first runner holds a lock (flock) on a file named after the
// instance in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// temporary folder); the lock goes away with the process, however it ends.
class TInstanceLock {
 public:
  explicit TInstanceLock(const std::string& instance_name);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the lock; false when another process holds it. A lock file that
  // cannot be opened at all counts as "no other runner" (see Problem()).
  bool Acquire();
  const std::string& Path() const { return path_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string path_;
  std::string problem_;
  int fd_ = -1;
};

}  // namespace vexa::runner
