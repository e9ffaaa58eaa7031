#pragma once
// The HTTP/1.0 side of the remote file server: accepts connections, reads
// one POST request per connection, hands it to the Service, sends the
// answer and closes. One thread per connection, at most 64 at a time (more
// get status 503). Every request is logged in one line: time, peer,
// command, login, path, status and bytes sent; passwords never.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include "tools/vexafs_server/vexafs_service.h"

namespace vexa::vexafs {

class Log {
 public:
  explicit Log(std::FILE* out) : out_(out) {}
  void Line(const std::string& text);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

class HttpServer {
 public:
  // Binds and listens; throws std::runtime_error with the reason when it
  // cannot. Port 0 takes a free port.
  HttpServer(const Service& service, Log& log, const std::string& bind, int port);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return port_; }
  // Serves until `stop` becomes true, then waits for running requests.
  void Run(const volatile std::sig_atomic_t& stop);

 private:
  void Serve(int fd, const std::string& peer);

  const Service& service_;
  Log& log_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> active_{0};
};

}  // namespace vexa::vexafs
