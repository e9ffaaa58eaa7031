#pragma once
// How long the supervisor waits before starting a child that has ended by
// itself. A child that ends now and then is started again after the short
// restart delay. A child that keeps dying right after its start (a broken
// installation, a port taken) gets a few quick restarts, then a delay that
// doubles with every further quick death up to a cap, so a broken child
// never keeps a core busy. A run that lasted long enough forgives the past.

#include <cstdint>

namespace vexa::runner {

struct TBackoffPolicy {
  int64_t restart_delay_ms = 10;     // the usual pause before a restart
  int quick_restarts = 3;            // quick deaths restarted at that pause
  int64_t first_backoff_ms = 250;    // the first longer pause after them
  int64_t max_backoff_ms = 30000;    // the pauses never grow beyond this
  int64_t stable_run_ms = 10000;     // a run this long is not a "quick death"
};

class TRestartBackoff {
 public:
  explicit TRestartBackoff(TBackoffPolicy policy = {}) : policy_(policy) {}
  // The pause before the next start, given how long the last run lasted.
  int64_t NextDelay(int64_t run_ms);
  // Consecutive quick deaths so far.
  int Streak() const { return streak_; }

 private:
  TBackoffPolicy policy_;
  int streak_ = 0;
};

}  // namespace vexa::runner
