#pragma once
// TReadThread: drains one child's output so that the child never blocks on
// a full pipe. The output is cut into lines at line feeds (the line feed
// dropped, a carriage return before it kept) and handed to an optional
// sink; the runner passes none and the lines are dropped.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vexa::runner {

class TReadThread {
 public:
  using LineSink = std::function<void(const std::string&)>;

  // Takes ownership of `fd` and starts reading at once. The sink, when
  // given, is called on the reading thread.
  explicit TReadThread(int fd, LineSink sink = {});
  // Stops reading (see Stop) and waits for the thread.
  ~TReadThread();
  TReadThread(const TReadThread&) = delete;
  TReadThread& operator=(const TReadThread&) = delete;

  // The thread ends by itself when the pipe closes (end of file) or a read
  // fails; it never retries a failing read. Stop ends it early, for a pipe
  // that something else (a grandchild of the runner) still holds open.
  void Stop();
  bool Finished() const { return finished_.load(); }
  // Bytes read so far.
  size_t BytesRead() const { return bytes_.load(); }

 private:
  void Run();

  int fd_;
  int wake_fd_;
  LineSink sink_;
  std::atomic<bool> finished_{false};
  std::atomic<size_t> bytes_{0};
  std::thread thread_;
};

}  // namespace vexa::runner
