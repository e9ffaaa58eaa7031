#pragma once
// Runs the real vexafs-server program for a test: on a free loopback port,
// its log in a file, stopped (SIGTERM) when the object goes.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/testing/test_files.h"

namespace vexa::vexafs::testing {

class ServerProcess {
 public:
  // Starts the server with `args` plus "--port 0 --log <file>" (unless `args`
  // names a port) and waits for its "serving" line. Throws when it fails.
  explicit ServerProcess(std::vector<std::string> args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Log() const;
  // Runs the program to its end; returns the exit code and its output.
  static int RunToEnd(const std::vector<std::string>& args, const std::string& input, std::string& output);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string logFile_;
};

// The shared test files under the names these tests use.
using ::vexa::testing::FreshFolder;
inline void Put(const std::string& path, const std::string& content) { ::vexa::testing::WriteFile(path, content); }
inline std::string Slurp(const std::string& path) { return ::vexa::testing::ReadFileIfAny(path); }

// A socket connected to the loopback port; -1 when it cannot connect.
int ConnectLoopback(int port);
// Sends all of `bytes`; false when the connection refuses them.
bool SendAll(int fd, const std::string& bytes);
// Everything the peer sends until it closes or `deadline` has passed.
std::string ReadUntilClosed(int fd, std::chrono::seconds deadline);
// Sends raw bytes, closes the sending side and returns the whole answer
// (what came within a minute).
std::string RawExchange(int port, const std::string& request);

}  // namespace vexa::vexafs::testing
