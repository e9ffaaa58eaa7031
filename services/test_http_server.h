#pragma once
// A small real HTTP server for tests: listens on a free loopback port in a
// thread of its own, records every request as it arrived (head and body)
// and answers as the test says. Stopped when destroyed.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexa::testing {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::string> headerLines;  // as sent, in order
  std::string body;

  std::string Header(const std::string& name) const;  // value, "" when absent
  bool HasHeader(const std::string& name) const;
};

// What to do with a request: the raw bytes to send back (status line,
// headers and body) and whether to close without sending them. A server
// that stalls: `hold` sends nothing and keeps the connection open; `paceMs`
// sends the first `burst` bytes at once and then one byte every `paceMs`
// milliseconds. Either ends when the client goes away (counted by
// Abandoned()) or the server stops.
struct Reply {
  std::string raw;
  bool closeWithoutAnswer = false;
  bool hold = false;
  int paceMs = 0;
  size_t burst = 0;
};

class TestHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;
  // Without a handler: GET of a stored path answers it (404 otherwise),
  // PUT and POST store their body under the path and answer 200.
  explicit TestHttpServer(Handler handler = nullptr);
  ~TestHttpServer();

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  void SetFile(const std::string& path, const std::string& content);
  std::string File(const std::string& path);
  std::vector<RecordedRequest> Requests();
  // Answers the client left before they were whole.
  int Abandoned() const { return abandoned_; }

  static Reply Answer(int status, const std::string& body, const std::string& extraHeaders = "");

 private:
  void Loop();
  void Serve(int fd);
  void Send(int fd, const Reply& reply);
  bool ClientStays(int fd, int ms);
  Reply Default(const RecordedRequest& r);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> abandoned_{0};
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::pair<std::string, std::string>> files_;
  std::thread thread_;
};

}  // namespace vexa::testing
