// Reading and writing a data file with a long list in the report grid, with
// the data store reading the same bytes as the baseline.
#include <benchmark/benchmark.h>

#include "base/stream.h"
#include "data/data_file.h"
#include "editor/reportgrid/fastrepgrids.h"

namespace {

// Builds the data document in memory: form F1, table L, and `lines` lines, each with a name in
// column 2 and i * 7 in column 3, with lines ending in "\n\r". For 2 lines the table holds (name
// 1, 7) and (name 2, 14).
std::string MakeDataFile(int lines) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n\r<root>\n\r<form id=\"F1\">\n\r<table id=\"L\">\n\r";
  for (int i = 1; i <= lines; ++i)
    doc += "<line id=\"" + std::to_string(i) + "\"><col id=\"2\">name " + std::to_string(i) +
           "</col><col id=\"3\">" + std::to_string(i * 7) + "</col></line>\n\r";
  doc += "</table>\n\r</form>\n\r</root>\n\r";
  return doc;
}

// Loads the shared test template and switches the grid to work mode; the grid benchmarks call it
// before their timed loops.
void LoadTemplate(vexa::TFastRepGrid& g) {
  vexa::TFileStream in(std::string(VEXA_TESTDATA_DIR) + "/reportgrid/form.vrk", vexa::FileMode::Read);
  g.LoadWholeTemplate(in);
  g.SetWorkMode(vexa::wmWork);
}

void BM_StoreRead(benchmark::State& state) {
  const std::string doc = MakeDataFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh store each iteration, so every read starts empty; ReadDataFile fills the form F1
    // that the store hands back.
    vexa::TDataStorage store;
    vexa::TStringStream in(doc);
    vexa::ReadDataFile(in, *store.FormByName("F1", 0, true), false);
    benchmark::DoNotOptimize(store);
  }
}

void BM_GridRead(benchmark::State& state) {
  const std::string doc = MakeDataFile(static_cast<int>(state.range(0)));
  vexa::TFastRepGrid g;
  LoadTemplate(g);
  for (auto _ : state) {
    vexa::TStringStream in(doc);
    g.LoadData(in, false);  // reading twice starts from the template's single line again
    benchmark::DoNotOptimize(g.MaxRow());
  }
}

void BM_GridWrite(benchmark::State& state) {
  const std::string doc = MakeDataFile(static_cast<int>(state.range(0)));
  vexa::TFastRepGrid g;
  LoadTemplate(g);
  vexa::TStringStream in(doc);
  // The data is read once before the loop, so only SaveData is timed.
  g.LoadData(in, false);
  for (auto _ : state) benchmark::DoNotOptimize(g.SaveData(nullptr, "", false));
}

// Two sizes, 2,000 and 8,000 lines, show how each cost grows with the list's length.
BENCHMARK(BM_StoreRead)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRead)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridWrite)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
