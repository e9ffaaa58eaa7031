// A server that dies at once, supervised for 10 s: the runner's own CPU
// time (all its threads, forks included) with the growing pauses, against
// the same loop restarted every 10 ms forever as the baseline.
#include <benchmark/benchmark.h>

#include "runner/NewProcess.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace {

// Adds user and system time, seconds and microseconds separately: 1 s 600000 µs plus 0 s 500000 µs
// gives 1 + 1.1 = 2.1 s.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Makes a unique folder under TMPDIR, or under /tmp when it is unset or empty, and writes a
// runner.cfg with childMode=crash into it; the run aborts if the folder cannot be made.
std::string CrashingChildFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/runner-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  std::ofstream(pattern + "/runner.cfg") << "childMode=crash\n";
  return pattern;
}

void CrashLoop(benchmark::State& state, bool backoff) {
  const std::string folder = CrashingChildFolder();
  for (auto _ : state) {
    vexa::runner::TProcessSettings settings = vexa::runner::RunnerChildSettings(RUNNER_TEST_CHILD);
    settings.working_folder = folder;
    // Setting quick_restarts to 1 << 30 gives the header's baseline loop.
    if (!backoff) settings.backoff.quick_restarts = 1 << 30;
    const double cpu_before = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int starts = 0;
    {
      // The process object lives only in this scope, so its stop and teardown fall inside both the
      // wall and the CPU measurement.
      vexa::runner::TNewProcess process(settings);
      std::this_thread::sleep_for(std::chrono::seconds(10));
      starts = process.Starts();
      process.RequestStop();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu_before;
    state.SetIterationTime(wall);
    // CPU over the whole window: 0.5 s of CPU in 10 s of wall time gives 5.
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["starts"] = starts;
  }
}

void BM_CrashLoopWithGrowingPauses(benchmark::State& state) { CrashLoop(state, true); }
void BM_CrashLoopEvery10ms(benchmark::State& state) { CrashLoop(state, false); }

// Each loop runs once for about 10 s, timed by the manually set wall time.
BENCHMARK(BM_CrashLoopEvery10ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CrashLoopWithGrowingPauses)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
