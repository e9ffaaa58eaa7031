#include "tools/batch/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

extern char** environ;

namespace vexa::batch {
namespace {

struct TRunning {
  size_t index;
  pid_t pid;
  int fd;  // read end of the child's standard output
  std::string output;
};

// Starts one child; its standard output goes to a pipe, standard error is
// shared with ours so its messages reach the user at once.
bool Start(const std::vector<std::string>& argv, size_t index, std::vector<TRunning>& running,
           std::string& failure) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    failure = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    failure = std::strerror(rc);
    return false;
  }
  running.push_back({index, pid, fds[0], {}});
  return true;
}

TJobResult Reap(TRunning& job) {
  close(job.fd);
  int status = 0;
  while (waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
  }
  TJobResult result;
  result.index = job.index;
  result.output = std::move(job.output);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return result;
}

}  // namespace

void RunJobs(const std::vector<std::vector<std::string>>& jobs, unsigned workers,
             const std::function<void(const TJobResult&)>& done) {
  if (workers == 0) workers = 1;
  std::vector<TRunning> running;
  size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && running.size() < workers) {
      std::string failure;
      if (!Start(jobs[next], next, running, failure)) {
        if (running.empty()) throw std::runtime_error("cannot start " + jobs[next][0] + ": " + failure);
        break;  // out of processes or descriptors: wait for one to end
      }
      ++next;
    }
    std::vector<pollfd> fds;
    for (const TRunning& job : running) fds.push_back({job.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    for (size_t i = fds.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        running[i].output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        TJobResult result = Reap(running[i]);
        running.erase(running.begin() + static_cast<long>(i));
        done(result);
      }
    }
  }
}

std::string SelfExecutable() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the program's own executable: " + ec.message());
  return self.string();
}

}  // namespace vexa::batch
