/*
 * Starts the vexafs-server program for tests and offers raw socket helpers for talking to it.
 * Spawn wires the child's standard input and output to pipes. ServerProcess reads the first line
 * the server prints to learn its port, then stops the server with SIGTERM when it goes. RunToEnd
 * feeds input and collects output until the program exits. The free functions connect to the
 * loopback port, send everything, and read until the peer closes or a deadline passes.
 */
#include "tools/vexafs_server/server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "base/testing/test_locations.h"

// Passed to posix_spawn, so the child runs with the test's environment.
extern char** environ;

namespace vexa::vexafs::testing {
namespace {

// Both pipes are made here: the child's standard input comes from one and its standard output goes
// to the other, while its standard error is inherited. The parent's ends are returned in `in` and
// `out`, and the caller must close them.
pid_t Spawn(const std::vector<std::string>& args, int& in, int& out) {
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  // The child closes the parent's ends, so it sees end of input once the parent closes `in`.
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  std::vector<char*> argv;
  std::string program = vexa::testing::Location("VEXAFS_SERVER");
  argv.push_back(program.data());
  // argv needs non-const char*, so the arguments are copied into strings this function owns.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent drops the child's pipe ends, so reading `out` meets end of file once the child
  // closes its output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  in = toChild[1];
  out = fromChild[0];
  return pid;
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> args) {
  logFile_ = MakeTempFileName("vexafs-test", ".log");
  bool hasPort = false;
  for (const std::string& a : args) hasPort = hasPort || a == "--port";
  // Unless a port is given, port 0 lets the server take a free port, which it then prints.
  if (!hasPort) args.insert(args.end(), {"--port", "0"});
  args.insert(args.end(), {"--log", logFile_});
  int in = -1, out = -1;
  pid_ = Spawn(args, in, out);
  ::close(in);
  std::string line;
  char c;
  // The line is read byte by byte, with up to 10 seconds of waiting per byte, until '\n', end of
  // file or a timeout.
  pollfd p{out, POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0 && ::read(out, &c, 1) == 1) line += c;
  ::close(out);
  size_t colon = line.rfind(':');
  // On a missing or wrong line the child is killed and reaped, and the message carries the
  // server's log.
  if (line.find("serving") == std::string::npos || colon == std::string::npos) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the server did not start: " + line + Log());
  }
  port_ = std::stoi(line.substr(colon + 1));
}

// SIGTERM lets the server stop through its flag; waitpid reaps it before the object goes.
ServerProcess::~ServerProcess() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string ServerProcess::Log() const {
  std::string content;
  ReadWholeFile(logFile_, content);
  return content;
}

int ServerProcess::RunToEnd(const std::vector<std::string>& args, const std::string& input, std::string& output) {
  int in = -1, out = -1;
  pid_t pid = Spawn(args, in, out);
  // The input is written in one call and the result is ignored; closing `in` then gives the child
  // end of input.
  if (!input.empty()) (void)!::write(in, input.data(), input.size());
  ::close(in);
  char buf[4096];
  // Output is read to end of file, which comes when the child closes standard output, before
  // waitpid reaps it.
  ssize_t n;
  while ((n = ::read(out, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  ::close(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ConnectLoopback(int port) {
  // With SOCK_CLOEXEC, servers spawned later do not inherit the test's sockets.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE in the test
    // process.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadUntilClosed(int fd, std::chrono::seconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  std::string answer;
  char buf[4096];
  for (;;) {
    // The time left is recomputed each round, so `deadline` bounds the whole read, not each recv.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error ends reading, and whatever came so far is returned.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  return answer;
}

std::string RawExchange(int port, const std::string& request) {
  int fd = ConnectLoopback(port);
  // This marker tells "could not connect" apart from "" for a connection closed without an answer.
  if (fd < 0) return "<no connection>";
  SendAll(fd, request);
  ::shutdown(fd, SHUT_WR);
  // Shutting the sending side down marks the end of a body sent without a length, while the answer
  // is still read.
  std::string answer = ReadUntilClosed(fd, std::chrono::seconds(60));
  ::close(fd);
  return answer;
}

}  // namespace vexa::vexafs::testing
