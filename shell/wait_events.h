#pragma once
// Waiting with the event loop running, the one way the program's windows
// wait: for a page to load, a window to close, a script's answer. Every
// window's scripts and timers keep running meanwhile.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace vexa {

// Runs the event loop until `done` holds or `timeoutMs` has passed
// (negative: no limit); returns done().
inline bool WaitWithEvents(const std::function<bool()>& done, int timeoutMs = -1) {
  if (done()) return true;
  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || (timeoutMs >= 0 && timer.elapsed() > timeoutMs)) loop.quit();
  });
  poll.start();
  loop.exec();
  return done();
}

}  // namespace vexa
