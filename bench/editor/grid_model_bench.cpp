// Grid model hot paths, each against a baseline run in the same process:
//  - loading a template of 5,000 rows by 30 columns against raw expat
//    parsing of the same bytes (goal: at least 0.4 of expat's throughput);
//  - laying out the view at row 90,000 of a 100,000-row grid against laying
//    it out at row 100 (goal: at most twice the cost).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <memory>

#include "editor/model/fastgrids.h"
#include "editor/model/fastview.h"
#include "bench/raw_expat.h"

namespace {

const std::string& TemplateBytes() {
  static const std::string doc = [] {
    vexa::TFastGrid g;
    g.SetUndoLogEnabled(false);
    g.BeginUpdate();
    g.SetSize(30, 5000);
    for (int r = 1; r <= 5000; ++r) {
      for (int c = 1; c <= 30; ++c) {
        vexa::TFastRange* q = g.EnsureRange({c, r, c, r});
        q->text = c == 1 ? "Строка " + std::to_string(r) : std::to_string(r * 31 + c);
      }
      if (r % 50 == 0) g.SetRowHeight(r, 30);
    }
    g.ChangeRangeStyle(g.RangeAt(1, 1), [](vexa::TFastStyle& s) { s.font.style = vexa::fsBold; });
    g.EndUpdate();
    return g.TemplateText(g.WholeGrid(), false);
  }();
  return doc;
}

void BM_TemplateRawExpat(benchmark::State& state) {
  const std::string& doc = TemplateBytes();
  for (auto _ : state) {
    vexa::bench::ParseWithRawExpat(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_TemplateRawExpat)->Unit(benchmark::kMillisecond);

void BM_LoadTemplate(benchmark::State& state) {
  const std::string& doc = TemplateBytes();
  for (auto _ : state) {
    // Building and freeing the grid are not part of loading.
    state.PauseTiming();
    auto g = std::make_unique<vexa::TFastGrid>();
    state.ResumeTiming();
    g->LoadTemplateText(doc, {0, 0}, vexa::loAll);
    benchmark::DoNotOptimize(g->MaxRow());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LoadTemplate)->Unit(benchmark::kMillisecond);

struct BigGrid {
  vexa::TFastGrid grid;
  vexa::TFastGridViewSource source{grid};
  vexa::TFastView view{source};
  BigGrid() {
    grid.SetUndoLogEnabled(false);
    grid.BeginUpdate();
    grid.SetSize(30, 100000);
    for (int r = 1; r <= 100000; r += 1000) grid.SetRowHeaderLevel(r, 1 + (r / 1000) % 3);
    for (int r = 1; r <= 100000; ++r) grid.EnsureRange({1, r, 1, r})->level = 1;
    grid.EndUpdate();
    view.SetTrackHeaders(true);
    view.SetMargins(40, 20, 0, 0);
    view.SetClientWidth(1200);
    view.SetClientHeight(800);
  }
};

BigGrid& Big() {
  static BigGrid big;
  return big;
}

void LayoutAt(benchmark::State& state, int row) {
  BigGrid& b = Big();
  for (auto _ : state) {
    b.view.ScrollToRow(row);
    benchmark::DoNotOptimize(b.view.LastRow());
  }
}

void BM_LayoutAtRow100(benchmark::State& state) { LayoutAt(state, 100); }
void BM_LayoutAtRow90000(benchmark::State& state) { LayoutAt(state, 90000); }
BENCHMARK(BM_LayoutAtRow100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutAtRow90000)->Unit(benchmark::kMicrosecond);

}  // namespace
