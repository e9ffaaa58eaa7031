#pragma once
// A window's placement as the settings keep it (see TWindowPlacement), taken
// from a widget and applied to one.

#include <QWidget>

#include "base/settings.h"

namespace vexa {

TWindowPlacement PlacementOf(const QWidget& window);
// Moves and sizes the window by what the placement holds, then sets its state.
void ApplyPlacement(QWidget& window, const TWindowPlacement& placement);

}  // namespace vexa
