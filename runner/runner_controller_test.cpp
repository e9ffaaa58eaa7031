// The window's rules with a real child: menu state, exit, marker files.
#include "runner/runner_controller.h"

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "runner/runner_test_support.h"

#include <gtest/gtest.h>

namespace vexa::runner {
namespace {

using namespace vexa::runner::testing;

// Members initialise in declaration order, which matters here: markers is built from folder, and
// controller from markers.
struct Fixture {
  std::string folder;
  TMarkerFiles markers;
  TRunnerController controller;

  Fixture(const std::string& name, const std::vector<std::string>& cfg)
      : folder(ChildFolder(name, cfg)),
        markers(TMarkerFiles::ForExecutable(folder + "/runner")),
        controller(TestChildSettings(folder), markers) {}

  // Ticks as the 200 ms timer would until `done` holds.
  bool TickUntil(const std::function<bool(const TRunnerController::TTick&)>& done, int ms) {
    TRunnerController::TTick last;
    // Each poll runs one Tick and passes it to done, so polling also frees a finished child as the
    // timer would.
    return WaitUntil([&] { return done(last = controller.Tick()); }, ms);
  }
};

TEST(RunnerController, StartAndStopKeepTheMenuInStep) {
  Fixture f("menu", {"childMode=obey"});
  TRunnerController::TTick idle = f.controller.Tick();
  EXPECT_TRUE(idle.start_enabled);
  EXPECT_FALSE(idle.stop_enabled);
  f.controller.Start();
  f.controller.Start();  // a second start while one runs does nothing
  TRunnerController::TTick running = f.controller.Tick();
  EXPECT_FALSE(running.start_enabled);
  EXPECT_TRUE(running.stop_enabled);
  // Start returns before the child runs; the child's "start" log line shows that it did.
  ASSERT_TRUE(WaitUntil([&] { return CountLog(f.folder, "start") == 1; }, 5000));
  f.controller.Stop();
  // Stop only asks; the menu flips back once a later Tick sees that the child has finished.
  ASSERT_TRUE(f.TickUntil([](const auto& t) { return t.start_enabled && !t.stop_enabled; }, 5000));
  EXPECT_FALSE(f.controller.Supervising());
  EXPECT_EQ(CountLog(f.folder, "quit"), 1);
  EXPECT_EQ(CountLog(f.folder, "start"), 1);
}

TEST(RunnerController, ExitWithAChildClosesOnlyAfterItStopped) {
  Fixture f("exit", {"childMode=obey"});
  EXPECT_TRUE(f.controller.Exit());  // nothing runs: close at once
  f.controller.Start();
  ASSERT_TRUE(WaitUntil([&] { return CountLog(f.folder, "start") == 1; }, 5000));
  // With a running child Exit defers, and close_window comes from a Tick after the child has quit.
  EXPECT_FALSE(f.controller.Exit());
  ASSERT_TRUE(f.TickUntil([](const auto& t) { return t.close_window; }, 5000));
  EXPECT_EQ(CountLog(f.folder, "quit"), 1);
}

TEST(RunnerController, RestartMarkerRestartsOnceAfterTheOldChildEndedAndLaterMarkersAreLeft) {
  Fixture f("restart", {"childMode=obey"});
  f.controller.Start();
  ASSERT_TRUE(WaitUntil([&] { return CountLog(f.folder, "start") == 1; }, 5000));
  EXPECT_EQ(f.controller.CheckMarkers(), TMarkerAction::None);
  vexa::testing::WriteFile(f.markers.restart_path, "");
  // The marker is consumed: reading it back finds nothing.
  EXPECT_EQ(f.controller.CheckMarkers(), TMarkerAction::Restart);
  EXPECT_EQ(vexa::testing::ReadFileIfAny(f.markers.restart_path), "");
  // Only ticks can start the new child, because Start runs when a Tick sees that the old one has
  // finished.
  ASSERT_TRUE(f.TickUntil([&](const auto&) { return CountLog(f.folder, "start") == 2; }, 5000));
  // The new child starts only after the old one has ended.
  const std::vector<std::string> log = ChildLog(f.folder);
  // Four lines: the first start, what the child read, its quit, then the second start.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "quit");
  // The new child counts as running for the menu.
  EXPECT_TRUE(f.controller.Tick().stop_enabled);

  vexa::testing::WriteFile(f.markers.restart_path, "");
  vexa::testing::WriteFile(f.markers.stop_path, "");
  // The watch ended with the first restart, so neither marker is acted on and both are left in
  // place.
  EXPECT_EQ(f.controller.CheckMarkers(), TMarkerAction::None);
  EXPECT_FALSE(f.controller.WatchingMarkers());
  EXPECT_TRUE(FileExists(f.markers.restart_path));
  f.controller.Stop();
  ASSERT_TRUE(f.TickUntil([](const auto& t) { return t.start_enabled; }, 5000));
  // Two starts in all: the ignored restart marker added none.
  EXPECT_EQ(CountLog(f.folder, "start"), 2);
}

TEST(RunnerController, StopMarkerStopsTheChildThenClosesAndWithoutAChildClosesAtOnce) {
  {
    Fixture f("stopmarker", {"childMode=obey"});
    f.controller.Start();
    ASSERT_TRUE(WaitUntil([&] { return CountLog(f.folder, "start") == 1; }, 5000));
    vexa::testing::WriteFile(f.markers.stop_path, "");
    EXPECT_EQ(f.controller.CheckMarkers(), TMarkerAction::Stop);
    // The stop marker is deleted when it is taken.
    EXPECT_FALSE(FileExists(f.markers.stop_path));
    ASSERT_TRUE(f.TickUntil([](const auto& t) { return t.close_window; }, 5000));
    EXPECT_EQ(CountLog(f.folder, "quit"), 1);
  }
  {
    // An empty configuration and no Start, so no process exists.
    Fixture f("stopmarker_idle", {});
    vexa::testing::WriteFile(f.markers.restart_path, "");
    EXPECT_EQ(f.controller.CheckMarkers(), TMarkerAction::Restart);  // starts nothing
    EXPECT_FALSE(f.controller.Supervising());
    // The restart marker ended the watch even though nothing was stopped.
    EXPECT_EQ(f.controller.CheckMarkers(), TMarkerAction::None);
  }
  {
    Fixture f("stopmarker_none", {});
    vexa::testing::WriteFile(f.markers.stop_path, "");
    // Without a child Exit returns true, so CheckMarkers sets close_now_ and the very next Tick
    // asks to close.
    EXPECT_EQ(f.controller.CheckMarkers(), TMarkerAction::Stop);
    EXPECT_TRUE(f.controller.Tick().close_window);
  }
}

TEST(RunnerController, AMissingProgramIsReportedOnceAndNothingSpins) {
  const std::string folder = ChildFolder("noprogram", {});
  TProcessSettings settings = TestChildSettings(folder);
  // The fresh folder holds no protector, so the process object itself fails and its LastError
  // reaches a Tick.
  settings.argv[0] = folder + "/protector";
  TRunnerController controller(settings, TMarkerFiles::ForExecutable(folder + "/runner"));
  controller.Start();
  TRunnerController::TTick tick;
  ASSERT_TRUE(WaitUntil([&] { return !(tick = controller.Tick()).error.empty(); }, 3000));
  EXPECT_NE(tick.error.find("protector"), std::string::npos);
  // The finished process object is freed in the same Tick, so Start is enabled again.
  EXPECT_TRUE(tick.start_enabled);
  EXPECT_FALSE(controller.Supervising());
  // The error is handed out once only.
  EXPECT_EQ(controller.Tick().error, "");

  // With program_missing set, Start creates nothing and the text goes out unchanged on the next
  // Tick.
  TRunnerController not_found(settings, TMarkerFiles::ForExecutable(folder + "/runner"),
                              "Программа protector не найдена");
  not_found.Start();
  EXPECT_FALSE(not_found.Supervising());
  EXPECT_EQ(not_found.Tick().error, "Программа protector не найдена");
}

}  // namespace
}  // namespace vexa::runner
