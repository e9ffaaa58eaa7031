// A list of N lines with three formulas per line: loading and calculating
// them, a full recalculation, and the change of one source cell, which must
// cost a small fraction of a full calculation because only its dependents
// are recalculated. BM_Ratios reports the two goals as counters, measured in
// processor time of this process: change_pct (one change against the full
// first calculation of 10,000 lines, goal < 1), scale_10x (a full
// recalculation of 10,000 lines against 1,000, goal <= 12) and
// scale_first_10x (the same for the first calculation, which also stores
// 30,000 new values in the data store and touches fresh memory).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "data/RepDatas_classic.h"
#include "formulas/IngFormulas.h"

namespace vexa {
namespace {

struct ListSheet {
  TDataStorage store;
  TIngFormulas engine;

  explicit ListSheet(int lines) {
    engine.SetStorage(&store);
    for (int l = 1; l <= lines; ++l) {
      store.SetValue("F", "", 1, "T", l, 1, std::to_string(l % 97 + 1));
      store.SetValue("F", "", 1, "T", l, 2, std::to_string(l % 13) + ".25");
    }
    std::string error;
    engine.AddFormula("F", "", error, 2, true, "=@:1*@:2", 3, 1, "T");
    engine.AddFormula("F", "", error, 2, true, "=@:3+@:1", 4, 1, "T");
    engine.AddFormula("F", "", error, 0, true, "=@:4-@:2", 5, 1, "T");
    if (!error.empty() || engine.FormulaCount() != static_cast<size_t>(3 * lines)) std::abort();
  }
};

// Processor time of this process: the machine may be busy with other work.
double Seconds(const std::function<void()>& fn) {
  timespec t0{}, t1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  fn();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

void BM_LoadAndCalculate(benchmark::State& state) {
  for (auto _ : state) {
    ListSheet sheet(static_cast<int>(state.range(0)));
    sheet.engine.Calculate("F", "T");
    benchmark::DoNotOptimize(sheet.store.GetValue("F", "", 1, "T", 1, 5));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_LoadAndCalculate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FullCalculate(benchmark::State& state) {
  ListSheet sheet(static_cast<int>(state.range(0)));
  sheet.engine.Calculate("F", "T");
  for (auto _ : state) sheet.engine.Calculate("F", "T");
}
BENCHMARK(BM_FullCalculate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ChangeOneCell(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  ListSheet sheet(lines);
  sheet.engine.Calculate("F", "T");
  int i = 0;
  for (auto _ : state) {
    sheet.engine.SetValue("F", "", 1, "T", lines / 2, 1, std::to_string(100 + (++i % 2)));
  }
}
BENCHMARK(BM_ChangeOneCell)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Best of three, to see past a busy machine. With `first`, the first
// calculation of a freshly loaded sheet (every formula computes and stores a
// new value); otherwise a full recalculation of a calculated sheet (every
// formula computes again).
double FullCalculation(int lines, bool first) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    ListSheet sheet(lines);
    if (!first) sheet.engine.Calculate("F", "T");
    best = std::min(best, Seconds([&] { sheet.engine.Calculate("F", "T"); }));
  }
  return best;
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) {
    ListSheet sheet(10000);
    double full = Seconds([&] { sheet.engine.Calculate("F", "T"); });
    constexpr int kChanges = 200;
    double change = Seconds([&] {
                      for (int i = 0; i < kChanges; ++i) {
                        sheet.engine.SetValue("F", "", 1, "T", 1 + i * 37, 1, std::to_string(200 + i));
                      }
                    }) /
                    kChanges;
    state.counters["change_pct"] = 100.0 * change / full;
    state.counters["scale_10x"] = FullCalculation(10000, false) / FullCalculation(1000, false);
    state.counters["scale_first_10x"] = FullCalculation(10000, true) / FullCalculation(1000, true);
  }
}
BENCHMARK(BM_Ratios)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexa
