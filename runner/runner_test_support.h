#pragma once
// Helpers of the runner's tests: a folder with a runner.cfg for the test
// child, its event log, and waiting with a deadline.

#include "runner/NewProcess.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vexa::runner::testing {

// A fresh folder with a runner.cfg made of `lines` plus "childLog=child.log".
std::string ChildFolder(const std::string& name, const std::vector<std::string>& lines);
// The settings the runner uses for its child, with the test child as the
// program and `folder` as the working folder.
TProcessSettings TestChildSettings(const std::string& folder);
// The lines of the child's log so far.
std::vector<std::string> ChildLog(const std::string& folder);
// How many log lines start with `prefix`.
int CountLog(const std::string& folder, const std::string& prefix);
// Calls `done` until it is true or `ms` passed; returns its last answer.
// For the Qt-free tests, which have no event loop to wait in and wait on
// other processes' files and worker threads; tests with an event loop wait
// with QTest::qWaitFor or QSignalSpy::wait instead.
bool WaitUntil(const std::function<bool()>& done, int ms);
// True while the process exists and is not a zombie.
bool ProcessAlive(pid_t pid);
// The pid of the last "start" line of the log, or 0.
pid_t LastStartedPid(const std::string& folder);

}  // namespace vexa::runner::testing
