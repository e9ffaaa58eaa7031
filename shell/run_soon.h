#pragma once
// Work that must run from the event loop soon, and may wait there (open a
// modal window, wait for a page): it runs from a zero timer, never from a
// posted event. A nested event loop entered inside a posted event starves
// the web engine's own posted work, and pages stop getting messages.

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace vexa {

// Runs `work` once from the event loop while `context` lives.
inline void RunSoon(QObject* context, std::function<void()> work) {
  auto* timer = new QTimer(context);
  timer->setSingleShot(true);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, context, [timer, work = std::move(work)] {
    timer->deleteLater();
    work();
  });
  timer->start();
}

}  // namespace vexa
