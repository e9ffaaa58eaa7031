#pragma once
// The shared progress display of long operations.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/ui_services.h"

namespace vexa {

// One progress dialog reference owned by the caller (per object or per
// operation); empty at first, and the dialog closes when the slot goes.
using ProgressSlot = std::unique_ptr<IProgressDialog>;

inline constexpr uint64_t kProgressMinimumDisplayMs = 5100;

// Shows, updates or closes the dialog in `slot`:
//  - position == maximum with a dialog open: the operation is complete; the
//    dialog stays up until it has been shown 5.1 s, then closes (true);
//  - cancel pressed: the dialog closes and the user is asked "Прервать
//    операцию?" (Yes/No, No by default); Yes gives false (stop the work),
//    No gets a fresh dialog at once;
//  - otherwise a dialog is opened when none is (for position 0 or position
//    != maximum) and shows `title`, `line` and the position.
bool ShowProgressDialog(ProgressSlot& slot, const std::string& title, const std::string& line,
                        int32_t position, int32_t maximum);

// The clock and the wait used for the minimum display time; tests replace
// them (nullptr restores the real ones).
void SetProgressClock(std::function<uint64_t()> now, std::function<void(uint64_t)> sleepMs);

}  // namespace vexa
