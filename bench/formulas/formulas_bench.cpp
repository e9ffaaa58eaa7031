// A list of N lines with three formulas per line: loading and calculating
// them, a full recalculation, and the change of one source cell, which must
// cost a small fraction of a full calculation because only its dependents
// are recalculated. BM_Ratios reports the two goals as counters, measured in
// processor time of this process: change_pct (one change against the full
// first calculation of 10,000 lines, goal < 1), scale_10x (a full
// recalculation of 10,000 lines against 1,000, goal <= 12) and
// scale_first_10x (the same for the first calculation, which also stores
// 30,000 new values in the data store and touches fresh memory).
//
// BM_LongRatios reports how long formulas and long chains of formulas grow,
// as time for 100,000 against ten times the time for 10,000 (goal <= 1.5
// each): chain_10x calculates a chain where every line reads the next one
// (and one cell all lines read), written top-down so that the creation
// order is the reverse of the order the lines can be computed in;
// chain_load_10x also adds and frees its formulas;
// sum_10x adds and calculates one formula summing that many cells.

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

// Line l reads line l + 1 and adds a rate every line reads (1):
// "=(@+1):1+K:1:1", down to a plain value.
struct Chain {
  TDataStorage store;
  TIngFormulas engine;

  explicit Chain(int lines) {
    engine.SetStorage(&store);
    store.SetValue("F", "", 1, "T", lines + 1, 1, "1");
    store.SetValue("F", "", 1, "K", 1, 1, "1");
    std::string error;
    for (int l = 1; l <= lines; ++l) engine.AddFormula("F", "", error, 0, false, "=(@+1):1+K:1:1", 1, l, "T");
    if (!error.empty()) std::abort();
  }
  void Run() { engine.Calculate("F", "T"); }
  void Check(int lines) const {
    if (store.GetValue("F", "", 1, "T", 1, 1) != std::to_string(lines + 1)) std::abort();
  }
};

// One formula of `terms` addresses, "=1:1+2:1+...", over cells holding 1.
struct Sum {
  TDataStorage store;
  TIngFormulas engine;
  std::string text = "=";

  explicit Sum(int terms) {
    engine.SetStorage(&store);
    for (int l = 1; l <= terms; ++l) {
      store.SetValue("F", "", 1, "T", l, 1, "1");
      text += (l > 1 ? "+" : "") + std::to_string(l) + ":1";
    }
  }
  void Run() {
    std::string error;
    engine.AddFormula("F", "", error, 0, false, text, 2, 1, "T");
    if (!error.empty()) std::abort();
    engine.Calculate("F", "T");
  }
  void Check(int terms) const {
    if (store.GetValue("F", "", 1, "T", 1, 2) != std::to_string(terms)) std::abort();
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

// Run() of a Chain or Sum built afresh for every iteration; building and
// freeing it is left out of the timing.
template <typename Sheet>
void BM_Long(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  std::unique_ptr<Sheet> sheet;
  for (auto _ : state) {
    state.PauseTiming();
    sheet = std::make_unique<Sheet>(size);
    state.ResumeTiming();
    sheet->Run();
  }
  sheet->Check(size);
  state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK_TEMPLATE(BM_Long, Chain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Long, Sum)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Best of three: Run() of a fresh sheet, or (withBuilding) building the
// sheet, Run() and freeing it.
template <typename Sheet>
double Best(int size, bool withBuilding) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    if (withBuilding) {
      best = std::min(best, Seconds([&] {
                        Sheet sheet(size);
                        sheet.Run();
                        sheet.Check(size);
                      }));
    } else {
      Sheet sheet(size);
      best = std::min(best, Seconds([&] { sheet.Run(); }));
      sheet.Check(size);
    }
  }
  return best;
}

// 100,000 against ten times 10,000.
template <typename Sheet>
double Growth(bool withBuilding) {
  return Best<Sheet>(100000, withBuilding) / (10 * Best<Sheet>(10000, withBuilding));
}

void BM_LongRatios(benchmark::State& state) {
  for (auto _ : state) {
    state.counters["chain_10x"] = Growth<Chain>(false);
    state.counters["chain_load_10x"] = Growth<Chain>(true);
    state.counters["sum_10x"] = Growth<Sum>(false);
  }
}
BENCHMARK(BM_LongRatios)->Iterations(1)->Unit(benchmark::kMillisecond);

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
