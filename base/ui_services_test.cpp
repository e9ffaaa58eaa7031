#include "base/ui_services.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexa {
namespace {

TEST(HeadlessTasks, PostedFromOtherThreadsRunOnTheCallerOfProcessEventsInOrder) {
  HeadlessUiServices ui;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) ui.PostTask([&, i] {
      ran.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  });
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the events are processed
  ui.ProcessEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());

  // A task posted by a task waits for the next round: never nested.
  ui.PostTask([&] { ui.PostTask([&] { ran.push_back(5); }); ran.push_back(4); });
  ui.ProcessEvents();
  EXPECT_EQ(ran.back(), 4);
  EXPECT_TRUE(ui.WaitForTasks(std::chrono::milliseconds(0)));
  EXPECT_EQ(ran.back(), 5);
}

TEST(HeadlessTasks, FinishBackgroundWorkWaitsForTheCallbackOfWorkUnderWay) {
  HeadlessUiServices ui;
  bool calledBack = false;
  auto work = std::make_shared<std::unique_ptr<BackgroundWork>>(std::make_unique<BackgroundWork>());
  EXPECT_EQ(BackgroundWork::Pending(), 1);
  std::thread worker([&ui, &calledBack, work] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the work itself
    ui.PostTask([&calledBack, work] {
      calledBack = true;
      work->reset();  // done once its callback ran
    });
  });
  ui.FinishBackgroundWork();
  EXPECT_TRUE(calledBack);
  EXPECT_EQ(BackgroundWork::Pending(), 0);
  worker.join();

  // With nothing under way it returns at once; a stop condition ends it early.
  ui.FinishBackgroundWork();
  BackgroundWork stuck;
  int rounds = 0;
  ui.FinishBackgroundWork([&] { return ++rounds == 2; });
  EXPECT_EQ(rounds, 2);
}

}  // namespace
}  // namespace vexa
