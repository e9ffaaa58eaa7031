#pragma once
// Runs vexaCrypt_proxy of the build (or another program) as a browser would: the input bytes on
// its standard input (then closed), standard output and error collected,
// with a deadline so that a host that waits for more input fails the test
// instead of hanging it. For tests only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace vexa::crypto::testing {

struct ProxyRun {
  int exitCode = -1;  // -1: killed at the deadline
  std::string out;
  std::string err;
  long peakRssKb = 0;  // the most memory the program held at once
};

inline std::string Frame(const std::string& body) {
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string f{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
  return f + body;
}

// The reply body of a framed answer ("" when the frame is not whole).
inline std::string Unframe(const std::string& out) {
  if (out.size() < 4) return {};
  uint32_t n = uint8_t(out[0]) | uint8_t(out[1]) << 8 | uint8_t(out[2]) << 16 | uint32_t(uint8_t(out[3])) << 24;
  return out.size() == 4 + size_t(n) ? out.substr(4) : std::string();
}

// Runs `argv` (argv[0] is the program's path) with `input` on its standard input.
inline ProxyRun RunProgram(const std::vector<std::string>& args, const std::string& input, bool closeInput = true,
                           int seconds = 20) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
  pid_t pid = 0;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ProxyRun run;
  if (rc != 0) return run;
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  int inFd = in[1];
  if (input.empty() && closeInput) {
    close(inFd);
    inFd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool outOpen = true, errOpen = true;
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    poll(fds, inFd >= 0 && written < input.size() ? 3 : 2, 100);
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if (!(i == 0 ? outOpen : errOpen) || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) (i == 0 ? outOpen : errOpen) = false;
      else (i == 0 ? run.out : run.err).append(buf, size_t(n));
    }
    if (inFd >= 0 && written < input.size() && (fds[2].revents & (POLLOUT | POLLERR))) {
      ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      else written = input.size();
    }
    if (inFd >= 0 && written >= input.size() && closeInput) {
      close(inFd);
      inFd = -1;
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  if (outOpen || errOpen) kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.peakRssKb = usage.ru_maxrss;
  if (!outOpen && !errOpen && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// Gives this test process (and the programs it starts) settings files of
// its own under `folder`: tests of one binary run side by side and would
// otherwise write the same files. Call before the settings store is first used.
inline void OwnSettings(const std::string& folder) {
  setenv("VEXA_USER_CONFIG_DIR", (folder + "/user-config").c_str(), 1);
  setenv("VEXA_MACHINE_CONFIG_DIR", (folder + "/machine-config").c_str(), 1);
}

inline ProxyRun RunProxy(const std::string& program, const std::string& input) {
  return RunProgram({program}, input);
}

}  // namespace vexa::crypto::testing
