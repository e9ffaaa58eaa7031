/*
 * Runs one child program on a worker thread. The thread spawns the child, starts a TReadThread on
 * its output, and then waits either for the child to end or for the eventfd that RequestStop
 * writes. A child that ends by itself is reaped; if a restart delay is set, it is started again
 * after a backoff delay, and a stop request during that delay ends the worker. A stop request
 * sends the stop text, then SIGTERM, then SIGKILL to the group. The start count, the child pid,
 * the wait status and the last error reach callers through atomics and a mutex.
 */
#include "runner/NewProcess.h"

#include "runner/child_spawn.h"
#include "runner/read_thread.h"
#include "runner/runner_config.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa::runner {

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Returns -1 where the syscall number is not defined, and the syscall's -1 when it fails; callers
// then wait in 1 ms steps instead of polling a descriptor.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Writes what fits into the non-blocking pipe. A child that closed its
// input gives EPIPE, and the SIGPIPE that comes with it (blocked on this
// thread) is taken off the queue so that it is never delivered later.
void WriteStopText(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  const timespec zero{0, 0};
  // With a zero timeout, sigtimedwait takes a pending SIGPIPE off the queue without waiting; the
  // loop repeats until none is pending.
  while (::sigtimedwait(&pipe_only, nullptr, &zero) > 0) {
  }
}

}  // namespace

TNewProcess::TNewProcess(TProcessSettings settings)
    : settings_(std::move(settings)), stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread([this] { Run(); });
}

// The stop request comes before the join; without it, a child that keeps being restarted would
// keep the join waiting.
TNewProcess::~TNewProcess() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void TNewProcess::RequestStop() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
}

// Checks the flag every 2 ms. With `ms` of 0 or less, it returns the current state at once.
bool TNewProcess::WaitFinished(int64_t ms) const {
  const auto start = Clock::now();
  while (!finished_.load()) {
    if (MsSince(start) >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string TNewProcess::LastError() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

bool TNewProcess::WaitStop(int64_t ms) {
  const auto start = Clock::now();
  for (;;) {
    // A negative `ms` makes poll wait with no limit; otherwise the time left is clamped at 0. For
    // example, ms 100 after 30 ms gives a poll of 70 ms.
    const int64_t left = ms < 0 ? -1 : std::max<int64_t>(0, ms - MsSince(start));
    pollfd fd{stop_fd_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool TNewProcess::WaitChild(int pidfd, pid_t pid, int64_t ms) {
  const auto start = Clock::now();
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is nothing left to reap. This is counted as ended, and the stored status
    // is left as it was.
    if (r == pid || (r < 0 && errno == ECHILD)) {
      if (r == pid) wait_status_ = status;
      return true;
    }
    // With `ms` 0, there is one non-blocking check and then a return of false.
    const int64_t left = ms - MsSince(start);
    if (left <= 0) return false;
    if (pidfd >= 0) {
      pollfd fd{pidfd, POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left));
    } else {
      // Kernels without process descriptors: look every millisecond.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void TNewProcess::StopChild(int pidfd, pid_t pid, int stdin_fd) {
  WriteStopText(stdin_fd, settings_.stop_text);
  if (WaitChild(pidfd, pid, settings_.stop_wait_ms)) return;
  // The child's process group: the child and whatever it started.
  ::kill(-pid, SIGTERM);
  if (WaitChild(pidfd, pid, settings_.close_wait_ms)) return;
  ::kill(-pid, SIGKILL);
  WaitChild(pidfd, pid, settings_.kill_wait_ms);
}

void TNewProcess::Run() {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);

  // The restart delay in the settings' backoff policy is replaced by the top-level
  // restart_delay_ms.
  TBackoffPolicy policy = settings_.backoff;
  policy.restart_delay_ms = settings_.restart_delay_ms;
  TRestartBackoff backoff(policy);
  std::vector<std::unique_ptr<TReadThread>> readers;
  for (;;) {
    TSpawnedChild child = SpawnChild(settings_.argv, settings_.working_folder);
    if (child.pid < 0) {
      std::lock_guard lock(mutex_);
      last_error_ = child.error;
      break;
    }
    {
      std::lock_guard lock(mutex_);
      last_error_.clear();
    }
    ++starts_;
    pid_ = child.pid;
    const auto started = Clock::now();
    // Readers of earlier children that have finished are dropped before the new child's reader is
    // added; readers still running are kept.
    std::erase_if(readers, [](const auto& r) { return r->Finished(); });
    readers.push_back(std::make_unique<TReadThread>(child.output_fd));
    const int pidfd = OpenPidFd(child.pid);

    bool stop = false;
    for (;;) {
      // With a pidfd, one non-blocking reap check is followed by a poll on both descriptors with
      // no timeout. Without one, the loop checks the child and the stop fd about once a
      // millisecond.
      if (WaitChild(pidfd, child.pid, pidfd >= 0 ? 0 : 1)) break;
      pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {pidfd, POLLIN, 0}};
      const int ready = ::poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 1);
      // A wake from the pidfd alone loops back to WaitChild, which reaps the child and leaves the
      // loop.
      if (ready > 0 && (fds[0].revents & POLLIN)) {
        stop = true;
        StopChild(pidfd, child.pid, child.stdin_fd);
        break;
      }
    }
    pid_ = 0;
    if (pidfd >= 0) ::close(pidfd);
    ::close(child.stdin_fd);
    // The worker ends on a stop, or when the restart delay is 0 or less. Otherwise it waits out
    // the backoff delay, which is given the last run's length, and ends if a stop arrives
    // meanwhile.
    if (stop || settings_.restart_delay_ms <= 0) break;
    if (WaitStop(backoff.NextDelay(MsSince(started)))) break;
  }
  // A reader still waiting here has a pipe that something the child
  // started holds open; it is not ours to wait for.
  for (auto& r : readers) r->Stop();
  readers.clear();
  // Set last, after every reader was asked to stop and released, so Finished() turns true only
  // when the worker has nothing left to do.
  finished_ = true;
}

// Fields not set here keep their defaults, such as waits of 10000, 1000 and 1000 ms for the three
// stop steps.
TProcessSettings RunnerChildSettings(const std::string& program_path) {
  TProcessSettings s;
  s.argv = {program_path, kConfigFileName};
  s.working_folder = ".";
  s.stop_text = "quit\r\n";
  s.restart_delay_ms = 10;
  return s;
}

}  // namespace vexa::runner
