#include "tools/vexafs_server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "services/gzip_streams.h"

namespace vexa::vexafs {
namespace {

constexpr int kMaxConnections = 64;
constexpr size_t kMaxHead = 64 * 1024;

// The request body: what came with the head, then the socket, up to the
// announced length. Ending early is an error, never a short body.
class SocketBodyStream : public TStream {
 public:
  SocketBodyStream(int fd, std::string head, int64_t length) : fd_(fd), held_(std::move(head)), left_(length) {
    if (static_cast<int64_t>(held_.size()) > left_) held_.resize(static_cast<size_t>(left_));
  }
  size_t Read(void* buffer, size_t count) override {
    if (left_ <= 0 || count == 0) return 0;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), left_));
    size_t n;
    if (!held_.empty()) {
      n = std::min(count, held_.size());
      std::memcpy(buffer, held_.data(), n);
      held_.erase(0, n);
    } else {
      ssize_t r = ::recv(fd_, buffer, count, 0);
      if (r < 0 && errno == EINTR) return Read(buffer, count);
      if (r <= 0) throw EStreamError("the connection ended before the whole request arrived");
      n = static_cast<size_t>(r);
    }
    left_ -= static_cast<int64_t>(n);
    return n;
  }

 private:
  int fd_;
  std::string held_;
  int64_t left_;
};

class SocketWriteStream : public TStream {
 public:
  explicit SocketWriteStream(int fd) : fd_(fd) {}
  size_t Read(void*, size_t) override { throw EStreamError("write only"); }
  size_t Write(const void* buffer, size_t count) override {
    const char* p = static_cast<const char*>(buffer);
    size_t left = count;
    while (left > 0) {
      ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EStreamError("the client went away");
      p += n;
      left -= static_cast<size_t>(n);
    }
    sent += static_cast<int64_t>(count);
    return count;
  }
  int64_t sent = 0;

 private:
  int fd_;
};

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

// Control characters would let a path forge log lines.
std::string ForLog(const std::string& text) {
  if (text.empty()) return "-";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct ParsedHead {
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  bool ok = false;

  std::string Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (SameText(n, name)) return v;
    }
    return "";
  }
};

ParsedHead ParseHead(const std::string& head) {
  ParsedHead p;
  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  size_t sp = requestLine.find(' ');
  if (sp == std::string::npos) return p;
  p.method = requestLine.substr(0, sp);
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    p.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  p.ok = true;
  return p;
}

bool ParseLength(const std::string& text, int64_t& length) {
  if (text.empty()) {
    length = 0;
    return true;
  }
  if (text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  length = std::stoll(text);
  return true;
}

void SendHead(SocketWriteStream& out, int status, int64_t length) {
  std::string head = "HTTP/1.0 " + std::to_string(status) + " " + StatusText(status) +
                     "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
  if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
  out.WriteString(head + "\r\n");
  out.sent = 0;
}

}  // namespace

void Log::Line(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &t);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(out_, "%s %s\n", stamp, text.c_str());
  std::fflush(out_);
}

HttpServer::HttpServer(const Service& service, Log& log, const std::string& bind, int port)
    : service_(service), log_(log) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, bind.c_str(), &addr.sin_addr) != 1) {
    throw std::runtime_error("not an IPv4 address: " + bind);
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0) {
    std::string reason = std::strerror(errno);
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot listen on " + bind + ":" + std::to_string(port) + ": " + reason);
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

HttpServer::~HttpServer() {
  if (listener_ >= 0) ::close(listener_);
}

void HttpServer::Run(const volatile std::sig_atomic_t& stop) {
  while (!stop) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    char ip[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (active_.load() >= kMaxConnections) {
      SocketWriteStream out(fd);
      try {
        SendHead(out, 503, 0);
      } catch (const EStreamError&) {
      }
      ::close(fd);
      continue;
    }
    ++active_;
    std::thread([this, fd, peerName = std::string(ip)] {
      Serve(fd, peerName);
      ::close(fd);
      --active_;
    }).detach();
  }
  while (active_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void HttpServer::Serve(int fd, const std::string& peer) {
  std::string head;
  size_t end = std::string::npos;
  char buf[8192];
  while (end == std::string::npos && head.size() < kMaxHead) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
    end = head.find("\r\n\r\n");
  }
  SocketWriteStream out(fd);
  Request request;
  Answer answer;
  ParsedHead parsed = ParseHead(end == std::string::npos ? head : head.substr(0, end));
  int64_t length = 0;
  if (end == std::string::npos || !parsed.ok || !ParseLength(parsed.Header("Content-Length"), length)) {
    answer = Answer{400, "ERROR: malformed request", nullptr, false, -1};
  } else if (parsed.method != "POST") {
    answer = Answer{405, "ERROR: the remote file protocol takes POST requests", nullptr, false, -1};
  } else {
    request.command = parsed.Header("vexa-FS-command");
    request.login = parsed.Header("vexa-FS-login");
    request.password = parsed.Header("vexa-FS-password");
    request.zipped = parsed.Header("vexa-FS-zipped") == "1";
    request.path = parsed.Header("vexa-FS-path");
    auto body = std::make_unique<SocketBodyStream>(fd, head.substr(end + 4), length);
    try {
      answer = service_.Handle(request, std::move(body));
    } catch (const std::exception& e) {
      answer = Answer{500, std::string("ERROR: ") + e.what(), nullptr, false, -1};
    }
  }
  try {
    int64_t total = answer.content && answer.size >= 0 ? answer.size + static_cast<int64_t>(answer.body.size())
                    : answer.content                    ? -1
                                                        : static_cast<int64_t>(answer.body.size());
    SendHead(out, answer.status, total);
    out.WriteString(answer.body);
    if (answer.content && answer.gzip) {
      TGzippedStream gz(std::make_unique<SocketWriteStream>(fd));
      gz.CopyFrom(*answer.content);
      gz.Finish();
      out.sent += gz.Position();
    } else if (answer.content) {
      out.CopyFrom(*answer.content);
    }
  } catch (const std::exception&) {
    answer.status = -answer.status;  // logged as broken off
  }
  log_.Line(peer + " " + ForLog(request.command) + " " + ForLog(request.login) + " " + ForLog(request.path) +
            " " + std::to_string(answer.status) + " " + std::to_string(out.sent));
  // Let the client read the answer before the connection goes: an unread
  // request body would otherwise turn the close into a reset.
  ::shutdown(fd, SHUT_WR);
  timeval brief{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
  size_t drained = 0;
  ssize_t n;
  while (drained < (1u << 20) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) drained += static_cast<size_t>(n);
}

}  // namespace vexa::vexafs
