#pragma once
// The HTTP side of the remote file server, on libmicrohttpd: a few polling
// threads each serve many connections, so a client that sends its request
// slowly holds a connection slot, never a thread. One POST request per
// connection; the Service answers it. Every request is logged in one line:
// time, peer, command, login, path, status and bytes sent; passwords never.
//
// Limits (ServerLimits): connections at once in all and per client
// address (more are closed at once), an idle timeout, and the memory a
// connection may use for its request head (a larger head is refused).
// A put must announce its body's length (Content-Length) or send it
// chunked; one that does neither gets 411, as a body that runs until the
// connection closes cannot be told from one cut short. Bodies are kept in
// memory up to 1 MB and beyond that in an unnamed file on the root's
// file system, until the whole body has come.

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/vexafs_server/vexafs_service.h"

struct MHD_Daemon;

namespace vexa::vexafs {

class Log {
 public:
  explicit Log(std::FILE* out) : out_(out) {}
  void Line(const std::string& text);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

// A field of a log line: printable UTF-8 stays, anything else (control
// characters, bytes that are not UTF-8, blanks, "\") becomes \xNN, so a
// field is one word and cannot forge a line or another field. "-" when
// empty.
std::string LogField(std::string_view text);

struct ServerLimits {
  int threads = 4;
  int connections = 512;
  int connectionsPerAddress = 128;
  int idleSeconds = 30;
  int headBytes = 64 * 1024;
};

class HttpServer {
 public:
  // Binds and listens; throws std::runtime_error with the reason when it
  // cannot. Port 0 takes a free port.
  HttpServer(const Service& service, Log& log, const std::string& bind, int port, const ServerLimits& limits = {});
  ~HttpServer();  // stops, waiting for requests being answered
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return port_; }
  // Serves until `stop` becomes true.
  void Run(const volatile std::sig_atomic_t& stop);

  // For the libmicrohttpd callbacks.
  const Service& service() const { return service_; }
  Log& log() const { return log_; }

 private:
  const Service& service_;
  Log& log_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
};

}  // namespace vexa::vexafs
