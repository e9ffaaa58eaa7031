#pragma once
// Waiting for a condition in the Qt-free tests, which have no event loop to
// wait in: they wait on other processes, their files and worker threads.
// Tests with an event loop wait with QTest::qWaitFor or QSignalSpy::wait.

#include <functional>

namespace vexa::testing {

// Calls `done` until it is true or `ms` passed; returns its last answer.
bool WaitUntil(const std::function<bool()>& done, int ms);

}  // namespace vexa::testing
