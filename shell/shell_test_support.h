#pragma once
// Real browser windows for tests: open a page from testdata/shell, wait for
// it with a deadline, and run page code whose Promise result comes back.

#include <QJsonValue>
#include <QString>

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

}  // namespace vexa::testing
