/*
 * Runs a program from an argument vector with a fixed input, and waits for it until a deadline.
 * Output and errors go to /dev/null, and input is fed through a pipe that is closed once written.
 * waitpid is polled every 20 ms until the child ends; past the deadline the child is killed and
 * reaped. Each failure up to and including the spawn returns with started false.
 */
#include "services/email/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/fs_util.h"

extern char** environ;

namespace vexa {

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input, int timeoutMs) {
  ChildResult result;
  if (argv.empty()) return result;
  std::string program = FindInPath(argv[0]);
  if (program.empty()) return result;
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on its standard input
  // survives. The child therefore never holds the write end, and sees end of file once our end is
  // closed.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;

  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (spawned != 0) {
    ::close(pipeFds[1]);
    return result;
  }
  result.started = true;
  // A child that ends without reading must not end us with SIGPIPE: the
  // signal is held back for this thread while writing and then dropped.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = ::write(pipeFds[1], input.data() + written, input.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(pipeFds[1]);
  timespec noWait{0, 0};
  while (sigtimedwait(&pipeSignal, nullptr, &noWait) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result.timedOut = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace vexa
