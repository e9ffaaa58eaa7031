#pragma once
// A window's placement as the settings keep it (see TWindowPlacement), taken
// from a widget and applied to one.
//
// Left and Top are where the window's frame (its title bar included) stands
// on the desktop, as the desktop reports it; Width and Height are the size of
// the window's inside. Both are what QWidget::pos() and QWidget::size() give
// for a shown window, so a placement taken and applied again puts the window
// back where it was, without drifting by the height of a title bar.

#include <QWidget>

#include "base/settings.h"

namespace vexa {

// The placement of the window's normal state (a maximised or minimised
// window gives the rectangle it returns to, and its state).
TWindowPlacement PlacementOf(const QWidget& window);

// Sizes the window and moves its frame by what the placement holds, then
// sets its state. A placement without a position leaves the window where its
// caller put it, or, when nobody did, to the window manager, which places a
// new window on screen; a window placed at (0,0) by the program instead would
// have its title bar above the screen. A position whose corner lies on no
// screen's free area (a screen that is gone, a title bar above the screen) is
// moved onto the nearest screen's free area.
void ApplyPlacement(QWidget& window, const TWindowPlacement& placement);

// Centres the window's frame on the free area (without panels) of the screen
// it is on, or the primary screen.
void CentreOnScreen(QWidget& window);

}  // namespace vexa
