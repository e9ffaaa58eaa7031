/*
 * Reads a pipe on its own thread, which polls the pipe together with an eventfd that Stop writes
 * to. Received bytes collect in a local buffer that is cut at line feeds. Any unfinished tail is
 * handed to the sink when the loop ends. The destructor signals, joins, and only then closes both
 * descriptors.
 */
#include "runner/read_thread.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vexa::runner {

TReadThread::TReadThread(int fd, LineSink sink)
    : fd_(fd), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), sink_(std::move(sink)) {
  thread_ = std::thread([this] { Run(); });
}

TReadThread::~TReadThread() {
  Stop();
  if (thread_.joinable()) thread_.join();
  // Closing only after the join means the thread never polls a closed descriptor.
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (fd_ >= 0) ::close(fd_);
}

void TReadThread::Stop() {
  if (wake_fd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void TReadThread::Run() {
  std::string pending;
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // If eventfd failed (wake_fd_ is -1), only the pipe is polled, and Stop does nothing.
    const int ready = ::poll(fds, wake_fd_ >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wake is checked first, so a Stop wins even when output is waiting; that output is never
    // read.
    if (wake_fd_ >= 0 && (fds[1].revents & POLLIN)) break;
    // Any event on the pipe, including hang-up or error without POLLIN, falls through to read,
    // whose 0 or -1 ends the loop.
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file (every writer closed the pipe) or a failing read: either
    // way nothing more will come.
    if (n <= 0) break;
    bytes_ += static_cast<size_t>(n);
    if (!sink_) continue;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    // For example, pending "two\n\nlast" yields "two" and "", and "last" is kept for later.
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      sink_(pending.substr(start, lf - start));
    }
    pending.erase(0, start);
  }
  // A last line without a line feed is delivered once the pipe closes.
  if (sink_ && !pending.empty()) sink_(pending);
  finished_ = true;
}

}  // namespace vexa::runner
