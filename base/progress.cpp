/*
 * Opens, updates and closes the progress dialog held in a caller's slot, and asks the user to
 * confirm a cancel. The time a dialog has been shown is measured with a clock and a wait that
 * tests can replace. The open time is one value shared by the whole program, so every slot is
 * measured from the dialog opened most recently.
 */
#include "base/progress.h"

#include <chrono>
#include <thread>

#include "base/work_folders.h"

namespace vexa {
namespace {

// Empty until SetProgressClock fills them; while empty, Now() uses TickCount() and SleepMs()
// really sleeps the thread.
std::function<uint64_t()> g_now;
std::function<void(uint64_t)> g_sleep;
uint64_t g_startTime = 0;  // of the most recently started dialog, for the whole program

uint64_t Now() { return g_now ? g_now() : TickCount(); }
void SleepMs(uint64_t ms) {
  if (g_sleep) {
    g_sleep(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

}  // namespace

void SetProgressClock(std::function<uint64_t()> now, std::function<void(uint64_t)> sleepMs) {
  g_now = std::move(now);
  g_sleep = std::move(sleepMs);
}

bool ShowProgressDialog(ProgressSlot& slot, const std::string& title, const std::string& line,
                        int32_t position, int32_t maximum) {
  bool cont = true;
  if (slot) {
    if (position == maximum) {
      // Measured from the most recent opening in the program, not necessarily this slot's.
      // Example: opened at 1000 and completed at 2000 gives elapsed 1000, so the wait is 5100 -
      // 1000 = 4100.
      uint64_t elapsed = Now() - g_startTime;
      if (elapsed < kProgressMinimumDisplayMs) SleepMs(kProgressMinimumDisplayMs - elapsed);
      slot.reset();
      return true;
    }
    if (slot->CancelPressed()) {
      slot.reset();
      MessageBoxRequest q;
      q.caption = "Подтверждение";
      q.text = "Прервать операцию?";
      q.icon = MsgIcon::Question;
      q.buttons = MsgButtons::YesNo;
      q.defaultButton = 1;
      if (Ui().MessageBox(q) == MsgResult::Yes) cont = false;
    }
  }
  // Also reached after a cancel answered No, since the slot is empty and cont is still true, so a
  // fresh dialog opens at once. With no dialog, position == maximum opens one only for 0 of 0; for
  // example 5 of 5 does nothing and returns true.
  if (cont && !slot && (position == 0 || position != maximum)) {
    slot = Ui().CreateProgressDialog("Выполняется прерывание операции ...");
    g_startTime = Now();
  }
  // After a Yes, cont is false, so nothing is opened or updated.
  if (cont && slot) {
    slot->SetTitle(title);
    slot->SetLine(line);
    slot->SetProgress(position, maximum);
  }
  return cont;
}

}  // namespace vexa
