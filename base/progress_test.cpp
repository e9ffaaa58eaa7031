/*
 * Runs ShowProgressDialog against headless UI services and a fake clock. The fake sleep advances
 * the time and adds up the waits in slept_, so the minimum display time is counted instead of
 * spent. SetUp installs both and TearDown removes them, so no test leaves the fakes in place for
 * the next one.
 */
#include "base/progress.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiServices(&ui_);
    // The sleep moves now_ forward as well, so a later Now() sees the waited time as passed.
    SetProgressClock([this] { return now_; }, [this](uint64_t ms) { slept_ += ms, now_ += ms; });
  }
  void TearDown() override {
    // The real clock is put back before the UI services are cleared.
    SetProgressClock(nullptr, nullptr);
    SetUiServices(nullptr);
  }
  HeadlessUiServices ui_;
  // Starts above zero so the open time taken from it differs from the initial 0.
  uint64_t now_ = 1000;
  uint64_t slept_ = 0;
};

TEST_F(ProgressTest, CompleteWithoutDialogDoesNothing) {
  ProgressSlot slot;
  EXPECT_TRUE(ShowProgressDialog(slot, "T", "L", 5, 5));
  EXPECT_FALSE(slot);
  EXPECT_TRUE(ui_.Log().empty());
}

// The first call opens because position is 0. The second finds a dialog with position == maximum
// and closes it. Opened at 1000 and closed at 2000, it waits 5100 - 1000 = 4100.
TEST_F(ProgressTest, ZeroOfZeroOpensAndSecondCallClosesAfterMinimumTime) {
  ProgressSlot slot;
  EXPECT_TRUE(ShowProgressDialog(slot, "Ход выполнения", "шаг", 0, 0));
  ASSERT_TRUE(slot);
  EXPECT_EQ(ui_.Log().at(0).text, "Выполняется прерывание операции ...");
  EXPECT_EQ(ui_.ProgressLog().back(), "Ход выполнения|шаг|0/0");
  now_ += 1000;
  EXPECT_TRUE(ShowProgressDialog(slot, "Ход выполнения", "шаг", 0, 0));
  EXPECT_FALSE(slot);
  EXPECT_EQ(slept_, 4100u);
  EXPECT_EQ(ui_.OpenProgressDialogs(), 0);
}

// Opened at 1000 and completed at 7000: 6000 elapsed is at least 5100, so there is no wait.
TEST_F(ProgressTest, NoWaitWhenShownLongEnough) {
  ProgressSlot slot;
  ShowProgressDialog(slot, "T", "a", 1, 10);
  now_ += 6000;
  ShowProgressDialog(slot, "T", "b", 10, 10);
  EXPECT_EQ(slept_, 0u);
}

// The second call goes through the cancel branch and closes the dialog. The queued Yes then makes
// it return false and leave the slot empty.
TEST_F(ProgressTest, CancelAsksAndYesStops) {
  ProgressSlot slot;
  ui_.CancelProgressAfter(1);
  ShowProgressDialog(slot, "T", "a", 1, 10);
  ui_.QueueMessageAnswer(MsgResult::Yes);
  EXPECT_FALSE(ShowProgressDialog(slot, "T", "b", 2, 10));
  EXPECT_FALSE(slot);
  const auto& q = ui_.Log().back();
  EXPECT_EQ(q.kind, "message");
  EXPECT_EQ(q.text, "Прервать операцию?");
  EXPECT_EQ(q.caption, "Подтверждение");
}

// With no answer queued, the question is answered No. The same call then opens a new dialog
// showing its own title, line and position.
TEST_F(ProgressTest, CancelAnsweredNoOpensAFreshDialog) {
  ProgressSlot slot;
  ui_.CancelProgressAfter(1);
  ShowProgressDialog(slot, "T", "a", 1, 10);
  // No is the default button of the question.
  EXPECT_TRUE(ShowProgressDialog(slot, "T", "b", 2, 10));
  ASSERT_TRUE(slot);
  EXPECT_EQ(ui_.ProgressLog().back(), "T|b|2/10");
}

}  // namespace
}  // namespace vexa
