#pragma once
// Helpers of the runner's tests: a folder with a runner.cfg for the test
// child, its event log, and waiting with a deadline.

#include "base/testing/wait_until.h"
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
// The Qt-free tests wait with the shared deadline poll.
using ::vexa::testing::WaitUntil;
// True while the process exists and is not a zombie.
bool ProcessAlive(pid_t pid);
// The pid of the last "start" line of the log, or 0.
pid_t LastStartedPid(const std::string& folder);

}  // namespace vexa::runner::testing
