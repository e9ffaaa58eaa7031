// The worker pool: every item answered once with its index, a worker that
// dies fails only the item it was working on and the rest go on, no more than the bound
// run at once, and the work really runs in other processes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "tools/batch/pool.h"

namespace vexa::batch {
namespace {

TEST(WorkerPool, AnswersEveryItemOnceAndADeadWorkerFailsOnlyItsItem) {
  std::map<size_t, TWorkResult> results;
  // Workers dying on items 7 and 21 leave the items they had not taken to
  // the others and to their successors.
  RunForked(200, 3, [](size_t i) {
    if (i == 7) raise(SIGKILL);
    if (i == 21) _exit(5);
    return "item " + std::to_string(i) + (i == 30 ? std::string(200000, 'x') : std::string());  // more than one read takes
  }, [&](const TWorkResult& r) { EXPECT_TRUE(results.emplace(r.index, r).second) << "twice: " << r.index; });
  ASSERT_EQ(results.size(), 200u);
  for (const auto& [i, r] : results) {
    if (i == 7 || i == 21) {
      EXPECT_FALSE(r.finished) << i;
      EXPECT_EQ(r.exitCode, i == 7 ? 128 + SIGKILL : 5);
    } else {
      EXPECT_TRUE(r.finished) << i;
      EXPECT_EQ(r.text.substr(0, r.text.find('x')), "item " + std::to_string(i));
    }
  }
  EXPECT_EQ(results[30].text.size(), std::string("item 30").size() + 200000);
}

TEST(WorkerPool, RunsInOtherProcessesAndNeverMoreThanTheBound) {
  const auto dir = std::filesystem::temp_directory_path() / ("vexa-pool-bound-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Each item marks its process as running, counts the marks, and leaves.
  std::set<std::string> pids;
  RunForked(30, 2, [&](size_t) {
    const auto mark = dir / std::to_string(getpid());
    std::filesystem::create_directory(mark);
    size_t running = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++running;
    std::filesystem::remove(mark);
    return std::to_string(getpid()) + " " + std::to_string(running);
  }, [&](const TWorkResult& r) {
    ASSERT_TRUE(r.finished);
    const size_t space = r.text.find(' ');
    pids.insert(r.text.substr(0, space));
    EXPECT_LE(std::stoi(r.text.substr(space + 1)), 2) << "item " << r.index;
  });
  EXPECT_FALSE(pids.count(std::to_string(getpid()))) << "the work ran in the caller";
  EXPECT_LE(pids.size(), 2u);  // workers stay for the whole run
  std::filesystem::remove_all(dir);
}

TEST(WorkerPool, LiveResultsReachTheCallerWhileTheWorkGoesOn) {
  const auto mark = std::filesystem::temp_directory_path() / ("vexa-pool-live-" + std::to_string(getpid()));
  std::filesystem::remove(mark);
  // The last item waits (up to a deadline) for the mark the caller sets
  // on the first result: only a live result can come in time.
  std::map<size_t, std::string> texts;
  RunForked(3, 1, [&](size_t i) {
    if (i < 2) return std::string("done");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(mark)) {
      if (std::chrono::steady_clock::now() > deadline) return std::string("late");
      std::this_thread::yield();
    }
    return std::string("in time");
  }, [&](const TWorkResult& r) {
    texts[r.index] = r.text;
    if (r.index == 0) std::ofstream(mark.string()).put('x');
  }, true);
  std::filesystem::remove(mark);
  EXPECT_EQ(texts[2], "in time");
}

TEST(WorkerPool, RefusesToForkAProcessWithOtherThreads) {
  std::mutex m;
  std::unique_lock lock(m);
  std::thread other([&] { std::lock_guard wait(m); });
  EXPECT_THROW(RunForked(1, 1, [](size_t) { return std::string(); }, [](const TWorkResult&) {}), std::runtime_error);
  lock.unlock();
  other.join();
}

}  // namespace
}  // namespace vexa::batch
