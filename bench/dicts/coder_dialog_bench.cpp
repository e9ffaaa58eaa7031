// The code editor on a coder of 40 parameters with 500 options each:
// reading the coder file alone against reading it and opening the dialog on
// it (controls built, the code shown, one option picked, one paint).
// BM_DialogOverFile times both alternately in each iteration and reports
// their ratio (goal: at most 3; the dialog must not cost what the options
// would cost to copy and measure).
#include <benchmark/benchmark.h>

#include <QApplication>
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

using TClock = std::chrono::steady_clock;
double Seconds(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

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
  double file = 0, dialog = 0;
  for (auto _ : state) {
    TClock::time_point start = TClock::now();
    ReadFile(coder);
    file += Seconds(start);
    start = TClock::now();
    OpenDialog(coder, form);
    dialog += Seconds(start);
  }
  state.counters["ratio"] = file > 0 ? dialog / file : 0;
  state.counters["file_ms"] = file * 1000 / static_cast<double>(state.iterations());
  state.counters["dialog_ms"] = dialog * 1000 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FileAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogOverFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vexa

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
