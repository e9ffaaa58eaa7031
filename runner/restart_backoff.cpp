/*
 * Derives the restart pause from a count of consecutive quick deaths, which a run of at least
 * stable_run_ms resets.
 */
#include "runner/restart_backoff.h"

#include <algorithm>

namespace vexa::runner {

int64_t TRestartBackoff::NextDelay(int64_t run_ms) {
  if (run_ms >= policy_.stable_run_ms) {
    streak_ = 0;
  }
  ++streak_;
  if (streak_ <= policy_.quick_restarts) return policy_.restart_delay_ms;
  int64_t delay = std::max(policy_.first_backoff_ms, policy_.restart_delay_ms);
  // With the defaults, streak 6 starts at 250 ms and doubles for i = 4 and 5, giving 1000 ms.
  for (int i = policy_.quick_restarts + 1; i < streak_ && delay < policy_.max_backoff_ms; ++i) delay *= 2;
  return std::min(delay, policy_.max_backoff_ms);
}

}  // namespace vexa::runner
