#include "runner/child_spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "base/fs_util.h"

namespace vexa::runner {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// In the forked child only async-signal-safe calls are allowed: the runner
// has other threads, and one of them may hold a lock of the allocator.
[[noreturn]] void ExecChild(char* const* argv, const char* folder, int in_read, int out_write, int err_pipe,
                            pid_t parent) {
  auto fail = [err_pipe](int stage) {
    int code[2] = {stage, errno};
    [[maybe_unused]] ssize_t n = ::write(err_pipe, code, sizeof code);
    ::_exit(127);
  };
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the line above took effect.
  if (::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  if (::dup2(in_read, 0) < 0 || ::dup2(out_write, 1) < 0 || ::dup2(out_write, 2) < 0) fail(1);
#ifdef SYS_close_range
  // Whatever else the runner has open (sockets of the desktop session, the
  // instance lock) must not live on in the child.
  ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
  if (folder[0] != '\0' && ::chdir(folder) != 0) fail(2);
  ::execv(argv[0], argv);
  fail(3);
  ::_exit(127);
}

}  // namespace

TSpawnedChild SpawnChild(const std::vector<std::string>& argv, const std::string& working_folder) {
  TSpawnedChild result;
  if (argv.empty() || argv[0].empty()) {
    result.error = "не задана программа";
    return result;
  }
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.error = std::string("не удалось создать каналы: ") + std::strerror(errno);
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ExecChild(args.data(), working_folder.c_str(), in_pipe[0], out_pipe[1], err_pipe[1], parent);
  }
  CloseFd(in_pipe[0]);
  CloseFd(out_pipe[1]);
  CloseFd(err_pipe[1]);
  if (pid < 0) {
    result.error = std::string("не удалось создать процесс: ") + std::strerror(errno);
    CloseFd(in_pipe[1]);
    CloseFd(out_pipe[0]);
    CloseFd(err_pipe[0]);
    return result;
  }
  // Also set from here, so that signals to the group reach the child even
  // before it has run its own setpgid.
  ::setpgid(pid, pid);
  int code[2] = {0, 0};
  ssize_t n;
  do {
    n = ::read(err_pipe[0], code, sizeof code);
  } while (n < 0 && errno == EINTR);
  CloseFd(err_pipe[0]);
  if (n > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    const char* stage = code[0] == 2 ? "не удалось перейти в папку " : "не удалось запустить ";
    result.error = stage + (code[0] == 2 ? working_folder : argv[0]) + ": " + std::strerror(code[1]);
    CloseFd(in_pipe[1]);
    CloseFd(out_pipe[0]);
    return result;
  }
  ::fcntl(in_pipe[1], F_SETFL, ::fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);
  result.pid = pid;
  result.stdin_fd = in_pipe[1];
  result.output_fd = out_pipe[0];
  return result;
}

namespace {

// The places a program is looked for before PATH: a name with "/" as it
// stands; a bare name beside the runner's executable, then in the current
// folder.
std::vector<std::string> NearbyPlaces(const std::string& name, const std::string& exe_folder) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return {name};
  std::vector<std::string> places;
  if (!exe_folder.empty()) places.push_back(exe_folder.back() == '/' ? exe_folder + name : exe_folder + "/" + name);
  places.push_back("./" + name);
  return places;
}

}  // namespace

std::string FindProgram(const std::string& name, const std::string& exe_folder) {
  for (const std::string& place : NearbyPlaces(name, exe_folder))
    if (IsExecutableFile(place)) return place;
  if (name.empty() || name.find('/') != std::string::npos) return {};
  return FindInPath(name);
}

std::string ProgramProblem(const std::string& name, const std::string& exe_folder) {
  if (!FindProgram(name, exe_folder).empty()) return {};
  for (const std::string& place : NearbyPlaces(name, exe_folder)) {
    struct stat st {};
    if (::stat(place.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) return "Программа сервера " + place + " — это папка, а не исполняемая программа";
    return "Файл " + place + " не является исполняемой программой: программа сервера не запускается";
  }
  return "Не найдена программа сервера " + name;
}

}  // namespace vexa::runner
