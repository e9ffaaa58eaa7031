// The runner program itself, started as a user starts it, with the test
// child as its server.
#include "base/testing/test_files.h"
#include "runner/runner_test_support.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>
#include "base/testing/test_locations.h"

namespace vexa::runner {
namespace {

using namespace vexa::runner::testing;

// The program is run from a copy in the test's folder: its marker files lie
// beside its executable, and tests running side by side must not see (or
// delete) each other's markers.
std::string RunnerCopy(const std::string& folder) {
  const std::string copy = folder + "/runner";
  if (!QFile::exists(QString::fromStdString(copy))) {
    EXPECT_TRUE(QFile::copy(QString::fromStdString(vexa::testing::Location("RUNNER_PROGRAM")), QString::fromStdString(copy)));
  }
  return copy;
}

std::unique_ptr<QProcess> StartRunner(const std::string& folder) {
  auto runner = std::make_unique<QProcess>();
  runner->setWorkingDirectory(QString::fromStdString(folder));
  runner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  runner->start(QString::fromStdString(RunnerCopy(folder)), {});
  EXPECT_TRUE(runner->waitForStarted(5000));
  return runner;
}

std::vector<std::string> Config(const std::string& instance, std::vector<std::string> lines) {
  lines.push_back(std::string("protector=") + vexa::testing::Location("RUNNER_TEST_CHILD"));
  lines.push_back("Protect1=" + instance);
  lines.push_back("childMode=obey");
  lines.push_back("StartDelay=100");
  return lines;
}

TEST(RunnerProgram, ASecondCopyStartsNoChildAndEndsWhileTheFirstStopsItsChildOnTerm) {
  const std::string folder = ChildFolder("program_two", Config("program_two", {"NavigateDelay=200"}));
  auto first = StartRunner(folder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountLog(folder, "start") == 1; }, 10000));

  auto second = StartRunner(folder);
  ASSERT_TRUE(second->waitForFinished(10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(CountLog(folder, "start"), 1);
  EXPECT_EQ(first->state(), QProcess::Running);

  // The session ends: the child is asked to stop, then the runner ends.
  ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
  ASSERT_TRUE(first->waitForFinished(10000));
  EXPECT_EQ(first->exitCode(), 0);
  EXPECT_EQ(CountLog(folder, "quit"), 1);
}

// The child here deaf to its input's end and to TERM: only the death
// signal the runner arranged for can end it.
TEST(RunnerProgram, AKilledRunnerLeavesNoChildBehind) {
  const std::string folder = ChildFolder("program_killed", Config("program_killed", {"childMode=hang"}));
  auto runner = StartRunner(folder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountLog(folder, "start") == 1; }, 10000));
  const pid_t child = LastStartedPid(folder);
  ASSERT_TRUE(ProcessAlive(child));
  runner->kill();
  ASSERT_TRUE(runner->waitForFinished(5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessAlive(child); }, 3000));
}

TEST(RunnerProgram, TheStopMarkerBesideTheExecutableEndsTheRunner) {
  const std::string folder = ChildFolder("program_marker", Config("program_marker", {}));
  const std::string marker = folder + "/runner.stop";
  auto runner = StartRunner(folder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountLog(folder, "start") == 1; }, 10000));
  vexa::testing::WriteFile(marker, "");
  ASSERT_TRUE(runner->waitForFinished(10000));
  EXPECT_EQ(CountLog(folder, "quit"), 1);
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vexa::runner
