// Excel export of a 20,000-row x 20-column form (5 text columns, 15 number
// columns) against libxlsxwriter writing the same cells in its
// constant-memory mode, in the same run. The .xls export also reports its
// peak memory against the file's size. The summary at the end prints the
// ratios and the goals: cells per second at least 0.5 of the baseline's,
// memory below twice the file. Times are wall-clock: the export's file is
// flushed to the disk before it replaces the target, and that counts.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <map>
#include <new>
#include <thread>

#include "base/cp1251.h"
#include "base/numbers.h"
#include "base/stream.h"
#include "base/work_folders.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "printing/excel/FastGridExcel.h"

// Live and peak bytes of every C++ allocation of the process, for the
// memory goal.
namespace {
std::atomic<size_t> g_live{0}, g_peak{0};

void* Counted(size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  const size_t live = g_live.fetch_add(size) + size;
  size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}

void Uncounted(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - 16;
  g_live.fetch_sub(*static_cast<size_t*>(block));
  std::free(block);
}
}  // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

constexpr int kRows = 20000;
constexpr int kCols = 20;
constexpr int kTextCols = 5;

std::string TextValue(int line, int col) { return "Контрагент " + std::to_string(line) + "-" + std::to_string(col); }
double NumberValue(int line, int col) { return col < 14 ? line * 10 + col : line + col / 100.0; }

// A form whose one list row (text, integer and float2 cells) is read from a
// data file of kRows lines, as a user opens it.
const vexa::TFastRepGrid& Form() {
  static vexa::TFastRepGrid* grid = [] {
    std::string tpl =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<fastgrid from_col=\"1\" to_col=\"20\" from_row=\"1\" "
        "to_row=\"1\" pixels_per_inch=\"96\">\n<styles>\n<style id=\"1\" type=\"1\"/>\n<style id=\"2\" type=\"2\" "
        "border_left=\"1\"/>\n<style id=\"3\" type=\"4\" halign=\"2\"/>\n</styles>\n<rows>\n<row id=\"1\" form=\"B\" "
        "table=\"t\" type=\"2\"/>\n</rows>\n<cells>\n";
    for (int c = 1; c <= kCols; ++c) {
      const int style = c <= kTextCols ? 1 : c < 14 ? 2 : 3;
      tpl += "<cell row=\"1\" col=\"" + std::to_string(c) + "\" style=\"" + std::to_string(style) + "\" col_id=\"" +
             std::to_string(c) + "\"/>\n";
    }
    tpl += "</cells>\n</fastgrid>\n";
    std::string data = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<form id=\"B\"><table id=\"t\">\n";
    for (int line = 1; line <= kRows; ++line) {
      data += "<line id=\"" + std::to_string(line) + "\">";
      for (int c = 1; c <= kCols; ++c) {
        std::string v = c <= kTextCols ? TextValue(line, c) : vexa::FormatGeneral(NumberValue(line, c));
        data += "<col id=\"" + std::to_string(c) + "\">" + v + "</col>";
      }
      data += "</line>\n";
    }
    data += "</table></form>\n";
    auto* g = new vexa::TFastRepGrid();
    g->LoadTemplateText(tpl, {0, 0}, vexa::loAll);
    g->SetWorkMode(vexa::wmWork);
    vexa::TStringStream in(vexa::Utf8ToCp1251(data));
    g->LoadData(in, false);
    return g;
  }();
  return *grid;
}

std::string Target(const char* name) { return vexa::TempFolder() + "excel-bench-" + std::to_string(::getpid()) + name; }

// Bytes held through malloc by the whole process (the C++ allocations and
// those of libgsf and GLib alike).
size_t MallocBytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Samples MallocBytes every millisecond while it lives and keeps the peak.
class TMallocPeak {
 public:
  TMallocPeak() : base_(MallocBytes()), peak_(base_), thread_([this] {
    while (!stop_.load()) {
      size_t now = MallocBytes();
      if (now > peak_.load()) peak_.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }) {}
  ~TMallocPeak() { Stop(); }
  size_t Stop() {
    if (thread_.joinable()) {
      stop_.store(true);
      thread_.join();
    }
    return peak_.load() > base_ ? peak_.load() - base_ : 0;
  }

 private:
  size_t base_;
  std::atomic<size_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_ExportXls(benchmark::State& state) {
  const vexa::TFastRepGrid& form = Form();
  const std::string path = Target(".xls");
  double heapRatio = 0, mallocRatio = 0;
  for (auto _ : state) {
    const size_t liveBefore = g_live.load();
    g_peak.store(liveBefore);
    TMallocPeak sampler;
    vexa::TFastGridExcel excel;
    excel.ExportGrid(path, "B", &form, true, false);
    const size_t mallocPeak = sampler.Stop();
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    heapRatio = static_cast<double>(g_peak.load() - liveBefore) / fileBytes;
    mallocRatio = static_cast<double>(mallocPeak) / fileBytes;
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  state.counters["heap_per_file_byte"] = heapRatio;
  state.counters["malloc_per_file_byte"] = mallocRatio;
  std::filesystem::remove(path);
}

void BM_ExportXlsx(benchmark::State& state) {
  const vexa::TFastRepGrid& form = Form();
  const std::string path = Target(".xlsx");
  for (auto _ : state) {
    vexa::TFastGridExcel excel;
    excel.ExportGrid(path, "B", &form, true, false);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  std::filesystem::remove(path);
}

// The baseline: the same cells straight into libxlsxwriter, constant memory.
void BM_LibxlsxwriterConstantMemory(benchmark::State& state) {
  const std::string path = Target("-baseline.xlsx");
  std::vector<std::string> texts;
  for (int line = 1; line <= kRows; ++line) {
    for (int c = 1; c <= kTextCols; ++c) texts.push_back(TextValue(line, c));
  }
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "B");
    lxw_format* text = workbook_add_format(wb);
    lxw_format* integer = workbook_add_format(wb);
    format_set_num_format(integer, "#,##;(#,##);-");
    format_set_left(integer, LXW_BORDER_THIN);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00;(#,##0.00);-");
    format_set_align(money, LXW_ALIGN_RIGHT);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        if (c < kTextCols) {
          worksheet_write_string(ws, r, c, texts[r * kTextCols + c].c_str(), text);
        } else {
          worksheet_write_number(ws, r, c, NumberValue(r + 1, c + 1), c + 1 < 14 ? integer : money);
        }
      }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  std::filesystem::remove(path);
}

BENCHMARK(BM_LibxlsxwriterConstantMemory)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_ExportXls)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// Prints the goals after the usual table.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) speed_[name.substr(0, name.find('/'))] = items->second.value;
      auto heap = run.counters.find("heap_per_file_byte");
      if (heap != run.counters.end()) {
        heap_ = heap->second.value;
        malloc_ = run.counters.at("malloc_per_file_byte").value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double base = speed_["BM_LibxlsxwriterConstantMemory"];
    if (base <= 0) return;
    std::printf("\n.xls export speed / libxlsxwriter constant memory: %.2f (goal >= 0.5)\n",
                speed_["BM_ExportXls"] / base);
    std::printf(".xlsx export speed / libxlsxwriter constant memory: %.2f\n", speed_["BM_ExportXlsx"] / base);
    std::printf(".xls export peak memory / file size: %.2f of C++ allocations, %.2f of all malloc (goal < 2)\n",
                heap_, malloc_);
  }

 private:
  std::map<std::string, double> speed_;
  double heap_ = 0, malloc_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
