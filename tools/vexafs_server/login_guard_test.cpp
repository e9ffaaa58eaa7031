/*
 * Tests drive LoginGuard through a clock that a lambda reads by reference, so each lockout window
 * can be stepped to the millisecond. The first test checks three things: failures beyond
 * kFreeFailures lock only the failing address and login pair, the lock grows from 10 to 600
 * seconds, and Succeeded resets the count. The second test checks that a flood of invented logins
 * keeps the table at kMaxPairs at most, and that expired pairs are dropped before a locked one.
 */
#include "tools/vexafs_server/login_guard.h"

#include <gtest/gtest.h>

namespace vexa::vexafs {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
  LoginGuard::Clock::time_point now = LoginGuard::Clock::time_point{} + 24h;
};

TEST(LoginGuard, FailuresLockThePairForGrowingWindows) {
  FakeClock clock;
  // The lambda captures `clock` by reference, so moving clock.now below changes what the guard
  // sees at its next call.
  LoginGuard guard([&] { return clock.now; });
  for (int i = 0; i < LoginGuard::kFreeFailures; ++i) {
    EXPECT_FALSE(guard.Locked("10.0.0.1", "ann"));
    guard.Failed("10.0.0.1", "ann");
  }
  // Exactly kFreeFailures failures still leave the pair free; the failure on the next line is the
  // one that locks it.
  EXPECT_FALSE(guard.Locked("10.0.0.1", "ann"));
  guard.Failed("10.0.0.1", "ann");
  // Each further failure doubles the window until it reaches 600 seconds: 320s doubled would be
  // 640s, so the cap holds at 600s from then on.
  for (auto window : {10s, 20s, 40s, 80s, 160s, 320s, 600s, 600s}) {
    EXPECT_TRUE(guard.Locked("10.0.0.1", "ann")) << window.count();
    EXPECT_FALSE(guard.Locked("10.0.0.2", "ann"));
    EXPECT_FALSE(guard.Locked("10.0.0.1", "bob"));
    clock.now += window - 1ms;
    EXPECT_TRUE(guard.Locked("10.0.0.1", "ann")) << window.count();
    clock.now += 1ms;
    EXPECT_FALSE(guard.Locked("10.0.0.1", "ann")) << window.count();
    guard.Failed("10.0.0.1", "ann");
  }
  // A correct login starts the count afresh.
  guard.Succeeded("10.0.0.1", "ann");
  EXPECT_FALSE(guard.Locked("10.0.0.1", "ann"));
  // After the reset, kFreeFailures failures lock nothing again, just as at the start.
  for (int i = 0; i < LoginGuard::kFreeFailures; ++i) guard.Failed("10.0.0.1", "ann");
  EXPECT_FALSE(guard.Locked("10.0.0.1", "ann"));
}

TEST(LoginGuard, InventedLoginsCannotGrowItWithoutBound) {
  FakeClock clock;
  LoginGuard guard([&] { return clock.now; });
  // Every failure names a new login from the same address, so each one would be a fresh pair
  // without a bound on the table.
  for (size_t i = 0; i < LoginGuard::kMaxPairs + 10; ++i) guard.Failed("10.0.0.9", "x" + std::to_string(i));
  EXPECT_LE(guard.Size(), LoginGuard::kMaxPairs);
  // Pairs whose time has passed give way first; a locked one stays.
  clock.now += LoginGuard::kLongestLockout;
  for (int i = 0; i <= LoginGuard::kFreeFailures; ++i) guard.Failed("10.0.0.1", "ann");
  EXPECT_LT(guard.Size(), 10u);
  EXPECT_TRUE(guard.Locked("10.0.0.1", "ann"));
}

}  // namespace
}  // namespace vexa::vexafs
