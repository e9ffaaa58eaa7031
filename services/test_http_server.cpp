/*
 * Runs an HTTP server for tests that handles one connection at a time on a loopback port. The
 * constructor binds the port and starts Loop on its own thread. Loop hands each accepted
 * connection to Serve, which parses the head and body, records the request under mutex_ and asks
 * the handler (or Default) for a Reply. Send and ClientStays carry out stalled replies. Both end
 * once the destructor sets stop_. files_ and requests_ are shared by the test thread and the
 * server thread, so every access to them takes mutex_.
 */
#include "services/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "base/utf8.h"

namespace vexa::testing {

// Takes the value after the first colon of the first line whose name matches by SameText, trimmed;
// a later line with the same name is not seen.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const std::string& line : headerLines) {
    size_t colon = line.find(':');
    if (colon != std::string::npos && SameText(line.substr(0, colon), name)) return Trim(line.substr(colon + 1));
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const std::string& line : headerLines) {
    size_t colon = line.find(':');
    if (colon != std::string::npos && SameText(line.substr(0, colon), name)) return true;
  }
  return false;
}

// The reason phrase is always X and Content-Length is counted from the body: Answer(404, "abc")
// gives HTTP/1.0 404 X, then Content-Length: 3, a blank line, then abc.
Reply TestHttpServer::Answer(int status, const std::string& body, const std::string& extraHeaders) {
  return {"HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
              extraHeaders + "\r\n" + body,
          false};
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // sin_port stays 0, so the system picks a free port; getsockname then reads back which one it
  // was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("test HTTP server cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Loop(); });
}

TestHttpServer::~TestHttpServer() {
  // Loop and the stall loops look at stop_ at least every 50 ms; the listener is closed only after
  // the thread is gone, so it is never polled once closed.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void TestHttpServer::SetFile(const std::string& path, const std::string& content) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.emplace_back(path, content);
}

std::string TestHttpServer::File(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Searched from the newest entry, so a later SetFile of the same path wins.
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    if (it->first == path) return it->second;
  }
  return "<none>";
}

std::vector<RecordedRequest> TestHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestHttpServer::Loop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms timeout lets the loop notice stop_ while no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    Serve(fd);
    ::close(fd);
  }
}

Reply TestHttpServer::Default(const RecordedRequest& r) {
  if (r.method == "GET") {
    std::string content = File(r.target);
    return content == "<none>" ? Answer(404, "<html>not found</html>") : Answer(200, content);
  }
  SetFile(r.target, r.body);
  return Answer(200, "stored");
}

void TestHttpServer::Serve(int fd) {
  std::string data;
  char buf[65536];
  size_t end;
  // A client that closes before the blank line that ends the head leaves no recorded request.
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
  }
  RecordedRequest r;
  std::string head = data.substr(0, end);
  size_t pos = head.find("\r\n");
  std::string requestLine = head.substr(0, pos);
  // The target is everything between the first and the last blank: GET /a b HTTP/1.0 gives the
  // target /a b.
  size_t a = requestLine.find(' '), b = requestLine.rfind(' ');
  r.method = requestLine.substr(0, a);
  r.target = requestLine.substr(a + 1, b - a - 1);
  r.version = requestLine.substr(b + 1);
  // pos sits on the line break before each header line; a head holding only the request line has
  // pos at npos and yields no headers.
  while (pos != std::string::npos && pos < head.size()) {
    size_t next = head.find("\r\n", pos + 2);
    r.headerLines.push_back(head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2));
    pos = next;
  }
  std::string lengthText = r.Header("Content-Length");
  size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
  // Bytes read past the head already belong to the body; more are read until Content-Length is
  // reached or the client stops sending.
  r.body = data.substr(end + 4);
  while (r.body.size() < length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    r.body.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the length check, so a body that broke off still shows up in Requests().
    requests_.push_back(r);
  }
  // A body that broke off is no request to act on (no real server stores it).
  if (r.body.size() < length) return;
  Reply reply = handler_ ? handler_(r) : Default(r);
  if (reply.closeWithoutAnswer) return;
  if (reply.hold) {
    while (ClientStays(fd, 50)) {
    }
    return;
  }
  Send(fd, reply);
}

// Waits `ms` for the client; false when it went away (or sent more than its
// request) or the server stops.
bool TestHttpServer::ClientStays(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (stop_) return false;
  // A poll timeout means the client stayed quiet. Otherwise one byte is read without waiting. A
  // byte that arrived is dropped and the client still counts as staying. A closed connection or
  // another error counts one abandoned answer.
  if (::poll(&p, 1, ms) == 0) return !stop_;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return !stop_;
  ++abandoned_;
  return false;
}

void TestHttpServer::Send(int fd, const Reply& reply) {
  size_t sent = 0;
  while (sent < reply.raw.size()) {
    size_t part = reply.raw.size() - sent;
    // With paceMs the first part is exactly burst bytes, then each further byte waits paceMs in
    // slices of at most 50 ms: raw of 10 bytes, burst 4 and paceMs 120 send 4 bytes at once, then
    // six single bytes, each after waits of 50, 50 and 20 ms.
    if (reply.paceMs > 0 && sent >= reply.burst) {
      for (int waited = 0; waited < reply.paceMs; waited += 50) {
        if (!ClientStays(fd, std::min(50, reply.paceMs - waited))) return;
      }
      part = 1;
    } else if (reply.paceMs > 0) {
      part = reply.burst - sent;
    }
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and that return
    // ends the loop.
    ssize_t n = ::send(fd, reply.raw.data() + sent, part, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace vexa::testing
