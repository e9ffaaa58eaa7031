#pragma once
// Runs the real vexafs-server program for a test: on a free loopback port,
// its log in a file, stopped (SIGTERM) when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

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

}  // namespace vexa::vexafs::testing
