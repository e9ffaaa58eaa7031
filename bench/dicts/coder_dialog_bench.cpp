// The code editor on a coder of 40 parameters with 500 options each:
// reading the coder file alone against reading it and opening the dialog on
// it (controls built, the code shown, one option picked, one paint).
// BM_DialogOverFile times both alternately in each iteration and reports
// their ratio (goal: at most 3; the dialog must not cost what the options
// would cost to copy and measure).
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "dicts/VexaCoder.h"
#include "dicts/ui/coder_form.h"

namespace vexa {
namespace {

constexpr int kParams = 40;
constexpr int kOptions = 500;

const std::string& CoderFile() {
  static const std::string path = [] {
    const auto folder = std::filesystem::temp_directory_path() / "vexa_coder_dialog_bench";
    std::filesystem::create_directories(folder);
    const std::string p = (folder / "big.xml").string();
    std::ofstream out(p, std::ios::binary);
    out << "<coder minlength=\"" << kParams * 3 << "\"><block caption=\"Большой\">";
    for (int i = 0; i < kParams; ++i) {
      out << "<param caption=\"Параметр " << i << "\" positions=\"" << i * 3 + 1 << "," << i * 3 + 2 << ","
          << i * 3 + 3 << "\">";
      for (int o = 0; o < kOptions; ++o) {
        char v[8];
        std::snprintf(v, sizeof v, "%03d", o);
        out << "<option value=\"" << v << "\" caption=\"Вариант с довольно длинным названием " << o << "\"/>";
      }
      out << "</param>";
    }
    out << "</block></coder>";
    return p;
  }();
  return path;
}

void ReadFile(TCoder& coder) {
  coder.Load("", CoderFile());
  benchmark::DoNotOptimize(coder.blocks.size());
}

void OpenDialog(TCoder& coder, TCoderForm& form) {
  ReadFile(coder);
  coder.ShowCode("");
  form.Prepare(coder);
  TParam& last = *coder.blocks[0]->params.back();
  coder.ChooseOption(last, kOptions - 1);
  form.Prepare(coder);
  QImage image(form.size(), QImage::Format_ARGB32_Premultiplied);
  form.render(&image);
  benchmark::DoNotOptimize(image.constBits());
}

// Seconds `work` takes.
template <class F>
double Timed(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FileAlone(benchmark::State& state) {
  TCoder coder;
  for (auto _ : state) ReadFile(coder);
}

void BM_Dialog(benchmark::State& state) {
  TCoder coder;
  TCoderForm form;
  for (auto _ : state) OpenDialog(coder, form);
}

void BM_DialogOverFile(benchmark::State& state) {
  TCoder coder;
  TCoderForm form;
  double seconds[2] = {0, 0};  // file, dialog
  for (auto _ : state) {
    seconds[0] += Timed([&] { ReadFile(coder); });
    seconds[1] += Timed([&] { OpenDialog(coder, form); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
  state.counters["file_ms"] = seconds[0] * 1000 / n;
  state.counters["dialog_ms"] = seconds[1] * 1000 / n;
}

BENCHMARK(BM_FileAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogOverFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vexa
