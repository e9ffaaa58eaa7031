/*
 * Serves the remote file protocol over libmicrohttpd, which calls OnRequest several times per
 * request: first with the head, where an Exchange is created and Screen decides early refusals;
 * then once per body piece, which a BodySpool keeps for an admitted put; last with no data, where
 * the early or the Service's answer is queued by Send. Answers with content stream through
 * AnswerReader, gzip-compressed when asked. OnCompleted writes the log line through LogField and
 * Log, then frees the Exchange.
 */
#include "tools/vexafs_server/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/utf8.h"
#include "base/work_folders.h"
#include "services/gzip_streams.h"

namespace vexa::vexafs {
namespace {

// 1,048,576 bytes; a body that grows past this moves from memory to a file.
constexpr size_t kBodyInMemory = 1 << 20;
// Block size for callback responses and the read buffer of AnswerReader::More.
constexpr size_t kChunk = 64 * 1024;

// Reads a descriptor from its start; owns it.
class DescriptorStream : public TStream {
 public:
  // Rewinds because the spool file was just written and its offset sits at the end.
  explicit DescriptorStream(int fd) : fd_(fd) { ::lseek(fd_, 0, SEEK_SET); }
  ~DescriptorStream() override { ::close(fd_); }
  size_t Read(void* buffer, size_t count) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, count);
      // Zero means end of file; reads interrupted by a signal are retried.
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) throw EStreamError("cannot read the received body");
    }
  }

 private:
  int fd_;
};

// A request body as it arrives: in memory while it is small, then in an
// unnamed file (nobody sees it, and it goes when closed).
class BodySpool {
 public:
  explicit BodySpool(std::string folder) : folder_(std::move(folder)) {}
  ~BodySpool() {
    if (fd_ >= 0) ::close(fd_);
  }
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  // False when the bytes cannot be kept (no room on the disk).
  bool Append(const char* data, size_t count) {
    // Counted before storing, so Size includes bytes whose write failed.
    size_ += static_cast<int64_t>(count);
    if (fd_ < 0 && memory_.size() + count <= kBodyInMemory) {
      memory_.append(data, count);
      return true;
    }
    // The first chunk that would pass the limit moves the held bytes into the file and follows
    // them: 1,000,000 held plus 65,536 gives 1,065,536 > 1,048,576. Every later chunk goes
    // straight to the file.
    if (fd_ < 0) {
      if (!OpenFile() || !WriteAll(memory_.data(), memory_.size())) return false;
      memory_.clear();
      memory_.shrink_to_fit();
    }
    return WriteAll(data, count);
  }
  int64_t Size() const { return size_; }
  TStreamPtr Reader() {
    // After a file hand-over fd_ is -1, so the destructor does not close what DescriptorStream now
    // owns.
    if (fd_ < 0) return std::make_unique<TStringStream>(std::move(memory_));
    return std::make_unique<DescriptorStream>(std::exchange(fd_, -1));
  }

 private:
  bool OpenFile() {
    // O_TMPFILE creates a file with no name in the folder, freed when its last descriptor closes.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return true;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string path;
    fd_ = CreateTempFile("vexafs-server", "", O_RDWR, 0600, path);
    if (fd_ >= 0) ::unlink(path.c_str());
    return fd_ >= 0;
  }
  bool WriteAll(const char* data, size_t count) {
    while (count > 0) {
      ssize_t n = ::write(fd_, data, count);
      if (n < 0 && errno == EINTR) continue;
      // A zero-byte write or any error but EINTR, a full disk among them, returns false.
      if (n <= 0) return false;
      data += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

  std::string folder_;
  std::string memory_;
  int fd_ = -1;
  int64_t size_ = 0;
};

// Collects what a gzip stream writes.
class Collector : public TStream {
 public:
  // Holds a reference, so the string must outlive the collector; AnswerReader passes its own
  // pending_.
  explicit Collector(std::string& out) : out_(out) {}
  size_t Read(void*, size_t) override { throw EStreamError("write only"); }
  size_t Write(const void* buffer, size_t count) override {
    out_.append(static_cast<const char*>(buffer), count);
    return count;
  }

 private:
  std::string& out_;
};

// Hands out an answer to libmicrohttpd piece by piece: the body text, then
// the content (gzip-compressed on the way when asked). Counts what it hands
// out into `sent`.
class AnswerReader {
 public:
  // The body text sits in pending_ as it is and is not compressed; only content passes through
  // gzip, whose output the Collector appends to pending_.
  AnswerReader(Answer answer, int64_t& sent) : content_(std::move(answer.content)), sent_(sent) {
    pending_ = std::move(answer.body);
    if (answer.gzip) gzip_ = std::make_unique<TGzippedStream>(std::make_unique<Collector>(pending_));
  }

  // The offset is ignored: each call continues at head_. More is called until pending_ has unread
  // bytes or the content ended, as a gzip write may yield nothing yet. An exception ends the
  // response with an error.
  static ssize_t Fill(void* self, uint64_t, char* buffer, size_t max) {
    auto* r = static_cast<AnswerReader*>(self);
    try {
      while (r->head_ == r->pending_.size() && !r->ended_) r->More();
    } catch (const std::exception&) {
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    // Reached only once ended_ is set: Finish's last output is handed out first, and the call
    // after that ends the stream.
    if (r->head_ == r->pending_.size()) return MHD_CONTENT_READER_END_OF_STREAM;
    size_t n = std::min(max, r->pending_.size() - r->head_);
    std::memcpy(buffer, r->pending_.data() + r->head_, n);
    r->head_ += n;
    r->sent_ += static_cast<int64_t>(n);
    return static_cast<ssize_t>(n);
  }
  static void Free(void* self) { delete static_cast<AnswerReader*>(self); }

 private:
  void More() {
    // Only called when pending_ is fully handed out, so clearing it drops nothing.
    pending_.clear();
    head_ = 0;
    char chunk[kChunk];
    size_t n = content_ ? content_->Read(chunk, sizeof chunk) : 0;
    if (n == 0) {
      if (gzip_) gzip_->Finish();
      ended_ = true;
    } else if (gzip_) {
      gzip_->Write(chunk, n);
    } else {
      pending_.assign(chunk, n);
    }
  }

  TStreamPtr content_;
  std::string pending_;
  size_t head_ = 0;
  std::unique_ptr<TGzippedStream> gzip_;
  bool ended_ = false;
  int64_t& sent_;
};

std::string Header(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  // Missing headers give an empty string; present ones are trimmed.
  return v ? Trim(v) : "";
}

std::string PeerOf(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  char text[INET6_ADDRSTRLEN] = "?";
  if (info && info->client_addr) {
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    } else if (a->sa_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
  }
  return text;
}

const char kOverQuota[] = "ERROR: quota exceeded";

// An answer with body text only and no content stream.
Answer Error(int status, const char* text) {
  Answer a;
  a.status = status;
  a.body = text;
  return a;
}

// One request, from its head to the log line.
struct Exchange {
  explicit Exchange(const std::string& spoolFolder) : body(spoolFolder) {}

  Request request;
  std::optional<Answer> early;  // decided before the body came
  bool receiving = false;       // the body is kept (an admitted put)
  BodySpool body;
  // Queued status for the log; stays 0 if nothing was queued.
  int status = 0;
  // Bytes handed out; AnswerReader adds to it through a reference while streaming.
  int64_t sent = 0;
};

// What can be decided from the head alone.
std::optional<Answer> Screen(const Service& service, MHD_Connection* c, const std::string& method,
                             const Request& request) {
  // Checks run in order: method, the Service's admission of the head, then the body length of a
  // put only.
  if (method != "POST") return Error(405, "ERROR: the remote file protocol takes POST requests");
  if (std::optional<Answer> refusal = service.Admit(request)) return refusal;
  if (request.command != "put") return std::nullopt;
  std::string length = Header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
  bool chunked = FindText(Header(c, MHD_HTTP_HEADER_TRANSFER_ENCODING), "chunked") != std::string::npos;
  // Chunked without Content-Length leaves announced at 0, so only the running total in OnRequest
  // limits such a body.
  if (length.empty() && !chunked) return Error(411, "ERROR: a put needs Content-Length");
  // The length was checked for digits by libmicrohttpd.
  int64_t announced = 0;
  // Saturates instead of overflowing: past (INT64_MAX - 9) / 10 it becomes INT64_MAX and stays
  // there. "1500" gives 1, 15, 150, 1500.
  for (char d : length) announced = announced > (INT64_MAX - 9) / 10 ? INT64_MAX : announced * 10 + (d - '0');
  // A negative MaxBody means no limit.
  if (service.MaxBody() >= 0 && announced > service.MaxBody()) return Error(507, kOverQuota);
  return std::nullopt;
}

MHD_Result Send(MHD_Connection* c, Exchange& ex, Answer answer) {
  ex.status = answer.status;
  MHD_Response* r;
  if (answer.content) {
    // Size is known only for uncompressed content of known size: 1000 content bytes after a 3-byte
    // body text announce 1003.
    uint64_t size = answer.gzip || answer.size < 0 ? MHD_SIZE_UNKNOWN
                                                   : static_cast<uint64_t>(answer.size) + answer.body.size();
    auto* reader = new AnswerReader(std::move(answer), ex.sent);
    r = MHD_create_response_from_callback(size, kChunk, &AnswerReader::Fill, reader, &AnswerReader::Free);
    // libmicrohttpd did not take the reader, so it is freed here.
    if (!r) delete reader;
  } else {
    ex.sent = static_cast<int64_t>(answer.body.size());
    // MUST_COPY because the answer is a local that goes away when Send returns.
    r = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
  }
  if (!r) return MHD_NO;
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
  MHD_set_response_options(r, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
  MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(ex.status), r);
  // The queued response holds its own reference, so dropping ours does not cancel the answer.
  MHD_destroy_response(r);
  return queued;
}

MHD_Result OnRequest(void* cls, MHD_Connection* c, const char*, const char* method, const char*,
                     const char* data, size_t* size, void** context) {
  auto* server = static_cast<HttpServer*>(cls);
  const Service& service = server->service();
  auto* ex = static_cast<Exchange*>(*context);
  // No context yet: this is the head call.
  if (!ex) {
    ex = new Exchange(service.Root().Root());
    *context = ex;
    Request& r = ex->request;
    r.command = Header(c, "vexa-FS-command");
    r.login = Header(c, "vexa-FS-login");
    r.password = Header(c, "vexa-FS-password");
    r.zipped = Header(c, "vexa-FS-zipped") == "1";
    r.path = Header(c, "vexa-FS-path");
    r.peer = PeerOf(c);
    ex->early = Screen(service, c, method, r);
    // An early answer stops the body from being kept; it is still read and dropped.
    ex->receiving = !ex->early;
    // A body announced beyond the quota is not waited for; the connection
    // closes after the answer.
    if (ex->early && ex->early->status == 507) return Send(c, *ex, std::move(*ex->early));
    // Other early answers wait for the final call, after the body has been read.
    return MHD_YES;
  }
  if (*size > 0) {
    // A body nobody asked for is read and dropped: closing on it unread
    // could reset the connection before the client has read the answer.
    if (ex->receiving) {
      // Checked against the running total, so chunked bodies without a length are limited here
      // too.
      if (service.MaxBody() >= 0 && ex->body.Size() + static_cast<int64_t>(*size) > service.MaxBody()) {
        ex->early = Error(507, kOverQuota);
      } else if (!ex->body.Append(data, *size)) {
        ex->early = Error(500, "ERROR: cannot receive the file");
      }
      ex->receiving = !ex->early;
    }
    *size = 0;
    return MHD_YES;
  }
  // The final call, with no data left: send the early answer or perform the request.
  if (ex->early) return Send(c, *ex, std::move(*ex->early));
  Answer answer;
  try {
    answer = service.Perform(ex->request, ex->request.command == "put" ? ex->body.Reader() : nullptr);
  } catch (const std::exception&) {
    answer = Error(500, "ERROR: the request failed");
  }
  return Send(c, *ex, std::move(answer));
}

void OnCompleted(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode toe) {
  auto* ex = static_cast<Exchange*>(*context);
  if (!ex) return;
  *context = nullptr;
  const Request& r = ex->request;
  // A 200 broken off is logged as -200; one broken off before any answer was queued as 0.
  int status = toe == MHD_REQUEST_TERMINATED_COMPLETED_OK ? ex->status : -ex->status;  // negative: broken off
  static_cast<HttpServer*>(cls)->log().Line(r.peer + " " + LogField(r.command) + " " + LogField(r.login) + " " +
                                            LogField(r.path) + " " + std::to_string(status) + " " +
                                            std::to_string(ex->sent));
  delete ex;
}

// Space and control characters, backslash, C1 controls, Unicode line and paragraph separators, and
// bidirectional embedding, override and isolate marks: all could split a log field or reorder how
// it displays.
bool Escaped(char32_t c) {
  return c <= 0x20 || c == '\\' || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string LogField(std::string_view text) {
  if (text.empty()) return "-";
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    // Utf8Next moves i past one character; its bytes are checked again so a malformed sequence is
    // escaped byte by byte.
    char32_t c = Utf8Next(text, i);
    std::string_view bytes = text.substr(start, i - start);
    if (!Escaped(c) && IsValidUtf8(bytes)) {
      out += bytes;
      continue;
    }
    // A space gives \x20, a stray byte 0xFF gives \xff.
    for (unsigned char b : bytes) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// UTC, second resolution. The lock keeps lines from pool threads whole, and each line is flushed
// as written.
void Log::Line(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &t);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(stamp, out_);
  std::fputc(' ', out_);
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

HttpServer::HttpServer(const Service& service, Log& log, const std::string& bind, int port,
                       const ServerLimits& limits)
    : service_(service), log_(log) {
  // Only IPv4 bind addresses are accepted.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, bind.c_str(), &addr.sin_addr) != 1) {
    throw std::runtime_error("not an IPv4 address: " + bind);
  }
  // A pool of limits.threads threads polls with epoll; total and per-address connections, idle
  // time and head memory follow limits.
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &OnRequest, this,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
      MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(limits.threads),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.connections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(limits.connectionsPerAddress),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.idleSeconds),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(limits.headBytes),
      MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, this,
      MHD_OPTION_END);
  if (!daemon_) {
    throw std::runtime_error("cannot listen on " + bind + ":" + std::to_string(port) + ": " + std::strerror(errno));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  // With port 0 the system picks a port, which is read back here; without daemon info the
  // requested number is kept.
  port_ = info ? info->port : port;
}

HttpServer::~HttpServer() {
  if (daemon_) MHD_stop_daemon(daemon_);
}

// Requests are served on libmicrohttpd's threads; this only waits, noticing stop within about 100
// ms.
void HttpServer::Run(const volatile std::sig_atomic_t& stop) {
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace vexa::vexafs
