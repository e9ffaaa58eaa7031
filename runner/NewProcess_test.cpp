// The supervision of a real child: the test child stands in for the
// server and takes its orders from its runner.cfg.
#include "runner/NewProcess.h"

#include "base/testing/test_files.h"
#include "runner/child_spawn.h"
#include "runner/runner_test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include "base/testing/test_locations.h"

namespace vexa::runner {
namespace {

using namespace vexa::runner::testing;
using Clock = std::chrono::steady_clock;

// Milliseconds elapsed on the steady clock since `t`. The tests use it to bound how long a stop or
// a restart took, and wall-clock changes cannot skew it.
int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

TEST(NewProcess, StartsWithArgumentVectorAndFolderAndStopsOnTheStopText) {
  const std::string folder = ChildFolder("obey", {"childMode=obey"});
  TNewProcess process(TestChildSettings(folder));
  ASSERT_TRUE(WaitUntil([&] { return CountLog(folder, "start") == 1; }, 5000));
  const std::vector<std::string> log = ChildLog(folder);
  // The child's first log line must carry the pid that the process reports, the "runner.cfg"
  // argument and the working folder, so one comparison checks the argument vector and the folder
  // together.
  EXPECT_EQ(log[0], "start " + std::to_string(process.ChildPid()) + " runner.cfg " + folder);
  EXPECT_FALSE(process.Finished());

  const auto asked = Clock::now();
  process.RequestStop();
  ASSERT_TRUE(process.WaitFinished(5000));
  // An obeying child should be gone well under 2 s, far short of the stop wait that comes before
  // any signal.
  EXPECT_LT(MsSince(asked), 2000);
  // The log holds the start line, then the stop text as the child received it (its carriage return
  // shown as <CR>), then the child's "quit" as it exits.
  EXPECT_EQ(ChildLog(folder), (std::vector<std::string>{log[0], "line quit<CR>", "quit"}));
  ASSERT_TRUE(WIFEXITED(process.LastWaitStatus()));
  EXPECT_EQ(WEXITSTATUS(process.LastWaitStatus()), 0);
  EXPECT_EQ(process.Starts(), 1);
  // Once the worker has finished, ChildPid reads 0.
  EXPECT_EQ(process.ChildPid(), 0);
}

// A child deaf to the stop text gets the polite signal after the wait; one
// deaf to that too is killed after the second wait. The waits are shortened
// here; the runner's own are 10 s and 1 s.
TEST(NewProcess, AChildThatIgnoresTheStopTextIsSignalledThenKilled) {
  // sees_term says whether the child logs "term"; signal is the one expected in the final wait
  // status.
  struct Case {
    const char* mode;
    bool sees_term;
    int signal;  // 0: exited by itself after TERM
  };
  // "ignorequit" ends on TERM after the 400 ms stop wait. "hang" ignores TERM too and is killed
  // only after 400 + 300 = 700 ms.
  for (const Case& c : {Case{"ignorequit", true, 0}, Case{"hang", false, SIGKILL}}) {
    SCOPED_TRACE(c.mode);
    const std::string folder = ChildFolder(std::string("deaf_") + c.mode, {std::string("childMode=") + c.mode});
    TProcessSettings settings = TestChildSettings(folder);
    settings.stop_wait_ms = 400;
    settings.close_wait_ms = 300;
    TNewProcess process(settings);
    ASSERT_TRUE(WaitUntil([&] { return CountLog(folder, "start") == 1; }, 5000));
    const pid_t pid = process.ChildPid();
    const auto asked = Clock::now();
    process.RequestStop();
    ASSERT_TRUE(process.WaitFinished(5000));
    const int64_t took = MsSince(asked);
    // The lower bound is the stop wait alone (400 ms), or the stop wait plus the close wait (700
    // ms) when TERM is not enough.
    EXPECT_GE(took, c.sees_term ? 400 : 700);
    // Staying under 2500 ms shows that the shortened waits were used rather than the runner's own
    // ten seconds.
    EXPECT_LT(took, 2500);
    EXPECT_EQ(CountLog(folder, "term"), c.sees_term ? 1 : 0);
    if (c.signal) {
      ASSERT_TRUE(WIFSIGNALED(process.LastWaitStatus()));
      EXPECT_EQ(WTERMSIG(process.LastWaitStatus()), c.signal);
    }
    EXPECT_FALSE(ProcessAlive(pid));
  }
}

// These are the settings for the real server program: its path plus "runner.cfg", the current
// folder, the stop text with CR LF, a 10 ms restart delay and the three escalating waits.
TEST(NewProcess, TheRunnersWaitsAreTenSecondsThenOneThenOne) {
  const TProcessSettings s = RunnerChildSettings("/opt/x/protector");
  EXPECT_EQ(s.argv, (std::vector<std::string>{"/opt/x/protector", "runner.cfg"}));
  EXPECT_EQ(s.working_folder, ".");
  EXPECT_EQ(s.stop_text, "quit\r\n");
  EXPECT_EQ(s.restart_delay_ms, 10);
  EXPECT_EQ(s.stop_wait_ms, 10000);
  EXPECT_EQ(s.close_wait_ms, 1000);
  EXPECT_EQ(s.kill_wait_ms, 1000);
}

// A SIGKILL sent from outside counts as the child ending by itself, so it must be started again.
TEST(NewProcess, AChildThatEndsByItselfIsStartedAgainAfterTenMilliseconds) {
  const std::string folder = ChildFolder("restart", {"childMode=obey"});
  TNewProcess process(TestChildSettings(folder));
  ASSERT_TRUE(WaitUntil([&] { return process.ChildPid() != 0; }, 5000));
  const pid_t first = process.ChildPid();
  const auto killed = Clock::now();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  // The new pid must be nonzero and differ from the killed one before the restart counts as seen.
  ASSERT_TRUE(WaitUntil([&] { return process.ChildPid() != 0 && process.ChildPid() != first; }, 2000));
  // 10 ms of pause plus a fork and an exec.
  EXPECT_LT(MsSince(killed), 500);
  // Starts counts every launch: the first one plus one restart.
  EXPECT_EQ(process.Starts(), 2);
  EXPECT_FALSE(ProcessAlive(first));
  process.RequestStop();
  ASSERT_TRUE(process.WaitFinished(5000));
  // Only the second child receives the stop text, so "quit" appears once in the shared log.
  EXPECT_EQ(CountLog(folder, "quit"), 1);
}

TEST(NewProcess, AChildThatKeepsCrashingIsRestartedWithGrowingPauses) {
  const std::string folder = ChildFolder("crashloop", {"childMode=crash"});
  TProcessSettings settings = TestChildSettings(folder);
  // With quick_restarts at its default of 3, starts 2 to 4 follow at 10 ms. After that the pauses
  // are 200 ms, then 400 ms.
  settings.backoff.first_backoff_ms = 200;
  TNewProcess process(settings);
  // Three quick restarts after the first start, then 200 ms, 400 ms, ...
  ASSERT_TRUE(WaitUntil([&] { return process.Starts() >= 4; }, 3000));
  const auto quick_done = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return process.Starts() >= 6; }, 3000));
  // Starts 5 and 6 need the 200 ms and 400 ms pauses. The 50 ms margin covers the delay before the
  // poll noticed start 4.
  EXPECT_GE(MsSince(quick_done), 200 + 400 - 50);
  EXPECT_FALSE(process.Finished());
  // A stop during a pause ends the worker without another start.
  const int starts = process.Starts();
  process.RequestStop();
  ASSERT_TRUE(process.WaitFinished(1000));
  // A stop may land just as a start is under way, so at most one more start is allowed.
  EXPECT_LE(process.Starts(), starts + 1);
  // A child that crashes is not a failure to start, so LastError stays empty.
  EXPECT_TRUE(process.LastError().empty());
}

TEST(NewProcess, OutputBeyondThePipesSizeIsDrainedSoTheChildNeverBlocks) {
  // The child writes 1048576 bytes, more than a pipe holds; its output must be drained for it to
  // read the stop text at all.
  const std::string folder = ChildFolder("flood", {"childMode=obey", "childFlood=1048576"});
  TNewProcess process(TestChildSettings(folder));
  ASSERT_TRUE(WaitUntil([&] { return CountLog(folder, "start") == 1; }, 5000));
  process.RequestStop();
  // A child stuck on a full pipe would only end through the signals, after
  // the stop wait of ten seconds.
  ASSERT_TRUE(process.WaitFinished(5000));
  EXPECT_EQ(CountLog(folder, "quit"), 1);
}

TEST(NewProcess, AProgramThatCannotBeStartedEndsTheWorkerWithAReason) {
  struct Case {
    std::vector<std::string> argv;
    std::string folder;
    std::string reason;
  };
  const std::string folder = ChildFolder("missing", {});
  // The cases are a program file that does not exist, a path in the folder used as the program,
  // and the real test child with a working folder that does not exist (the chdir failure).
  for (const Case& c : {Case{{folder + "/protector", "runner.cfg"}, folder, "не удалось запустить " + folder + "/protector"},
                        Case{{folder + "/runner.cfg", "runner.cfg"}, folder, "не удалось запустить"},
                        Case{{vexa::testing::Location("RUNNER_TEST_CHILD"), "runner.cfg"}, folder + "/nowhere", "не удалось перейти в папку"}}) {
    SCOPED_TRACE(c.argv[0]);
    TProcessSettings settings = TestChildSettings(c.folder);
    settings.argv = c.argv;
    TNewProcess process(settings);
    // A start that fails must end the worker within 2 s rather than retry, and failed launches are
    // not counted in Starts.
    ASSERT_TRUE(process.WaitFinished(2000));
    EXPECT_EQ(process.Starts(), 0);
    // The reason is matched as a substring because system error text follows it.
    EXPECT_NE(process.LastError().find(c.reason), std::string::npos) << process.LastError();
  }
}

TEST(NewProcess, AServerProgramThatCannotRunIsToldFromAMissingOne) {
  const std::string folder = ChildFolder("not-runnable", {});
  // "plain" is written without the right to run it, so it exists but cannot be executed.
  vexa::testing::WriteFile(folder + "/plain", "#!/bin/sh\n");
  ::mkdir((folder + "/srv").c_str(), 0755);
  vexa::testing::WriteFile(folder + "/tool", "#!/bin/sh\n");
  ::chmod((folder + "/tool").c_str(), 0755);
  struct Case {
    std::string name;
    std::string problem;
  };
  const std::string plain =
      "Файл " + folder + "/plain не является исполняемой программой: программа сервера не запускается";
  // The bare name "plain" is found beside `folder`, the executable's folder, so it gets the same
  // text as its full path.
  for (const Case& c :
       {Case{"plain", plain}, Case{folder + "/plain", plain},
        Case{"srv", "Программа сервера " + folder + "/srv — это папка, а не исполняемая программа"},
        Case{"no-such-protector", "Не найдена программа сервера no-such-protector"},
        Case{"tool", ""}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgramProblem(c.name, folder), c.problem);
  }
}

}  // namespace
}  // namespace vexa::runner
