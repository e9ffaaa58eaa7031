// The worker pool with small shell jobs: results reach the caller with their
// job's index, a killed child is reported by its signal, and no more than
// the bound run at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tools/batch/pool.h"

namespace vexa::batch {
namespace {

std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(WorkerPool, CollectsEveryJobsOutputAndStatus) {
  std::vector<std::vector<std::string>> jobs = {Shell("echo one; exit 0"), Shell("printf 'two\\nlines'; exit 1"),
                                                Shell("kill -9 $$"), Shell("head -c 200000 /dev/zero | tr '\\0' x")};
  std::map<size_t, TJobResult> results;
  RunJobs(jobs, 2, [&](const TJobResult& r) { results[r.index] = r; });
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].output, "one\n");
  EXPECT_EQ(results[0].exitCode, 0);
  EXPECT_EQ(results[1].output, "two\nlines");
  EXPECT_EQ(results[1].exitCode, 1);
  EXPECT_EQ(results[2].exitCode, 128 + 9);
  EXPECT_EQ(results[3].output, std::string(200000, 'x'));  // more than a pipe holds
}

TEST(WorkerPool, NeverRunsMoreThanTheBound) {
  const auto dir = std::filesystem::temp_directory_path() / "vexa-pool-bound";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Each job marks itself running, reports how many are running, and leaves.
  std::vector<std::vector<std::string>> jobs;
  for (int i = 0; i < 24; ++i) {
    jobs.push_back(Shell("cd '" + dir.string() + "' && touch run." + std::to_string(i) +
                         " && ls | wc -l && for k in 1 2 3 4 5 6 7 8; do ls > /dev/null; done && rm run." +
                         std::to_string(i)));
  }
  size_t done = 0;
  RunJobs(jobs, 3, [&](const TJobResult& r) {
    ++done;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LE(std::stoi(r.output), 3) << "job " << r.index;
  });
  EXPECT_EQ(done, jobs.size());
  std::filesystem::remove_all(dir);
}

TEST(WorkerPool, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(RunJobs({{"/no/such/program"}}, 2, [](const TJobResult&) {}), std::runtime_error);
}

}  // namespace
}  // namespace vexa::batch
