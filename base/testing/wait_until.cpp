/*
 * Polls a condition every 5 ms until it holds or the deadline passes.
 */
#include "base/testing/wait_until.h"

#include <chrono>
#include <thread>

namespace vexa::testing {

bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    // One more call after the deadline counts a condition that turned true during the last sleep.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vexa::testing
