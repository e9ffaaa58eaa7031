#pragma once
// Real browser windows for tests: open a page from testdata/shell, wait for
// it with a deadline, and run page code whose Promise result comes back.

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QTcpServer>

#include <functional>

namespace vexa {
class TVexaBrowserForm;
}

namespace vexa::testing {

// file:// address of testdata/shell/NAME.
QString ShellPage(const QString& name);
// Pumps events until `done` or `timeoutMs` passed; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);
// A new window on `address`, waited for until its page has loaded.
TVexaBrowserForm* OpenPage(const QString& address, bool show = true);

struct PageResult {
  bool settled = false;  // false: the deadline passed first
  bool ok = false;
  QJsonValue value;
  QString error;
};
// Runs `body` as the body of an async function in the window's page and
// waits for it: a returned value (JSON-serialisable) or the thrown message.
PageResult RunAsync(TVexaBrowserForm* form, const QString& body, int timeoutMs = 20000);

// A small real HTTP server on loopback, served by the test's own event loop:
// every request is counted and answered by `answer` (path -> the whole
// response, status line and headers included).
class TinyServer : public QTcpServer {
 public:
  explicit TinyServer(std::function<QByteArray(const QByteArray& path)> answer);
  int Requests() const { return count_; }
  // "scheme://127.0.0.1:PORT".
  QString Origin(const char* scheme = "http") const;
  // A whole 200 response carrying `body` as `type`.
  static QByteArray Page(const QByteArray& body, const QByteArray& type = "text/html; charset=utf-8");

 private:
  std::function<QByteArray(const QByteArray&)> answer_;
  QHash<QTcpSocket*, QByteArray> requests_;
  int count_ = 0;
};

}  // namespace vexa::testing
