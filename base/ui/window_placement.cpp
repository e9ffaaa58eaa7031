#include "base/ui/window_placement.h"

namespace vexa {

TWindowPlacement PlacementOf(const QWidget& window) {
  const Qt::WindowStates state = window.windowState();
  const QRect g = window.geometry();
  TWindowPlacement p{g.left(), g.top(), g.width(), g.height(), 0};
  p.state = (state & Qt::WindowMaximized) ? 2 : (state & Qt::WindowMinimized) ? 1 : 0;
  return p;
}

void ApplyPlacement(QWidget& window, const TWindowPlacement& p) {
  QRect g = window.geometry();
  if (p.left) g.moveLeft(*p.left);
  if (p.top) g.moveTop(*p.top);
  if (p.width) g.setWidth(*p.width);
  if (p.height) g.setHeight(*p.height);
  window.setGeometry(g);
  if (p.state) {
    window.setWindowState(*p.state == 2 ? Qt::WindowMaximized : *p.state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
  }
}

}  // namespace vexa
