// Painting the grid widget: a full repaint of a 1920 x 1080 window over a
// form of 100,000 rows, scrolled to row 90,000, against the same repaint at
// row 100 (goal: at most twice the cost). The median of the repetitions of
// BM_PaintAtRow100 is the figure to watch against one frame at 60 Hz
// (16.7 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <memory>

#include "editor/model/fastgrids.h"
#include "editor/ui/grid_widget.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 14;

// A form as wide as a screen: bordered cells with numbers, a bold first
// column, a merged heading every 50 rows and header bands every 1,000.
vexa::TFastGrid& Form() {
  static const std::unique_ptr<vexa::TFastGrid> grid = [] {
    auto g = std::make_unique<vexa::TFastGrid>();
    g->SetUndoLogEnabled(false);
    g->BeginUpdate();
    g->SetSize(kCols, kRows);
    for (int c = 1; c <= kCols; ++c) g->SetColWidth(c, c == 1 ? 300 : 120);
    for (int r = 1; r <= kRows; ++r) {
      if (r % 50 == 1) {
        g->MergeCells({1, r, kCols, r});
        g->RangeAt(1, r)->text = "Раздел " + std::to_string(r / 50 + 1);
        continue;
      }
      if (r % 1000 == 2) g->SetRowHeaderLevel(r, 1);
      for (int c = 1; c <= kCols; ++c) {
        vexa::TFastRange* q = g->EnsureRange({c, r, c, r});
        q->text = c == 1 ? "Показатель " + std::to_string(r) : std::to_string(r * 31 + c) + ".00";
      }
    }
    // Every number shares one bordered, right-aligned style.
    auto group = g->NewGroup({2, 1, kCols, kRows});
    for (int e = 0; e < 4; ++e) group->edited->border[e] = 1;
    group->edited->halign = 2;
    g->ApplyStyle(*group);
    g->EndUpdate();
    return g;
  }();
  return *grid;
}

void PaintAt(benchmark::State& state, int row) {
  vexa::TFastGridWidget widget(Form());
  widget.resize(1920, 1080);
  widget.SetTrackHeaders(true);
  widget.View().ScrollToRow(row);
  widget.Relayout();
  QImage image(widget.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    widget.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows"] = widget.View().LastRow() - widget.View().FirstRow() + 1;
}

void BM_PaintAtRow100(benchmark::State& state) { PaintAt(state, 100); }
void BM_PaintAtRow90000(benchmark::State& state) { PaintAt(state, 90000); }
BENCHMARK(BM_PaintAtRow100)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_PaintAtRow90000)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace
