/*
 * Traces the default policy through a long run of quick deaths and checks that a stable run resets
 * it.
 */
#include "runner/restart_backoff.h"

#include <gtest/gtest.h>
#include <vector>

namespace vexa::runner {
namespace {

TEST(RestartBackoff, QuickRestartsThenDoublingPausesUpToTheCapAndALongRunForgives) {
  TRestartBackoff backoff;  // 10 ms, three quick, 250 ms doubling, 30 s cap, 10 s stable
  std::vector<int64_t> delays;
  for (int i = 0; i < 12; ++i) delays.push_back(backoff.NextDelay(5));
  EXPECT_EQ(delays, (std::vector<int64_t>{10, 10, 10, 250, 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  // 9999 ms is one short of stable_run_ms, so the streak goes on and the cap holds.
  EXPECT_EQ(backoff.NextDelay(9999), 30000);
  // 10000 ms resets the streak, which then counts this death as 1, a quick restart.
  EXPECT_EQ(backoff.NextDelay(10000), 10);
  EXPECT_EQ(backoff.Streak(), 1);
}

TEST(RestartBackoff, AChildThatRunsForAWhileEachTimeIsAlwaysRestartedQuickly) {
  TRestartBackoff backoff;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(backoff.NextDelay(60000), 10);
}

}  // namespace
}  // namespace vexa::runner
