#include "base/ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace vexa {

namespace {

// The frame's width around the inside, as the window manager reported it
// (none before the window is shown, and none without a window manager).
QMargins FrameMargins(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

QRect AvailableArea(const QScreen* screen) {
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// `corner` when it lies on a screen's free area; else the nearest point of
// the free area nearest to it, with the window's size kept inside where it fits.
QPoint OnScreen(QPoint corner, QSize size) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* s : screens) {
    if (s->availableGeometry().contains(corner)) return corner;
  }
  QPoint best = corner;
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  const QList<QScreen*> candidates = screens.isEmpty() ? QList<QScreen*>{nullptr} : screens;
  for (const QScreen* s : candidates) {
    const QRect area = AvailableArea(s);
    const QPoint p(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                   std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    const QPoint d = p - corner;
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (distance < bestDistance) {
      bestDistance = distance;
      best = p;
    }
  }
  return best;
}

}  // namespace

TWindowPlacement PlacementOf(const QWidget& window) {
  const Qt::WindowStates state = window.windowState();
  const bool normal = !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  const QRect inside = normal ? window.geometry() : window.normalGeometry();
  const QMargins frame = FrameMargins(window);
  TWindowPlacement p{inside.left() - frame.left(), inside.top() - frame.top(), inside.width(), inside.height(), 0};
  p.state = (state & Qt::WindowMaximized) ? 2 : (state & Qt::WindowMinimized) ? 1 : 0;
  return p;
}

void ApplyPlacement(QWidget& window, const TWindowPlacement& p) {
  // resize() and move() leave the inside where the window manager puts it
  // and place the frame, where setGeometry() would place the inside.
  if (p.width || p.height) window.resize(p.width.value_or(window.width()), p.height.value_or(window.height()));
  if (p.left || p.top) {
    const QPoint wanted(p.left.value_or(window.x()), p.top.value_or(window.y()));
    window.move(OnScreen(wanted, window.frameGeometry().size()));
  }
  if (p.state) {
    window.setWindowState(*p.state == 2 ? Qt::WindowMaximized : *p.state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
  }
}

void CentreOnScreen(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  const QRect area = AvailableArea(screen);
  const QSize size = window.frameGeometry().size();
  window.move(area.x() + std::max(0, (area.width() - size.width()) / 2),
              area.y() + std::max(0, (area.height() - size.height()) / 2));
}

}  // namespace vexa
