// Loading and saving data files against raw expat parsing of the same bytes,
// and the memory a very long table needs once it lives in its file.
//
// Counters:
//   BM_LoadStore   load_vs_expat  throughput of loading into the store divided
//                                 by raw expat's (goal: at least 0.5)
//   BM_SaveStore   save_vs_load   save time divided by load time (goal: at
//                                 most 2)
//   BM_EventReaderOnly            the event reader with empty handlers, for
//                                 seeing how much of loading is the store
//   BM_LongTable   rss_vs_file    resident memory the loaded table adds,
//                                 divided by the data file's size (goal: well
//                                 below 2)
//   BM_SparseLines sparse_vs_dense load and save of N cells on lines spread up
//                                 to line 10^9, divided by the same N cells on
//                                 lines 1..N (goal: near 1 for every N: time
//                                 follows the cells, not the line numbers);
//                                 us_per_cell for the sparse file
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>

#include "base/stream.h"
#include "base/work_folders.h"
#include "base/xml_reader.h"
#include "data/data_file.h"
#include "bench/raw_expat.h"

namespace {

// Thread CPU time: the machine may be busy with other work, and the ratios
// compare work done in this thread only.
struct Clock {
  using time_point = std::chrono::duration<double>;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9);
  }
};

// One clone's worth of lines: a name, a code and two amounts per line.
void AppendClone(std::string& doc, int clone, int lines) {
  doc += "<clone id=\"" + std::to_string(clone) + "\">\r\n<line id=\"params\"><col id=\"code\">" +
         std::to_string(1000 + clone) + "</col></line>\r\n<table id=\"t1\">\r\n";
  for (int i = 1; i <= lines; ++i) {
    doc += "<line id=\"" + std::to_string(i) + "\"><col id=\"1\">\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5 " +
           std::to_string(i) + "</col><col id=\"2\">" + std::to_string(i * 7) + "</col><col id=\"3\">" +
           std::to_string(i) + ".25</col><col id=\"4\">-" + std::to_string(i % 97) + ".5</col></line>\r\n";
  }
  doc += "</table>\r\n</clone>\r\n";
}

// About 50 MB: 2500 clones of 200 lines.
const std::string& Document() {
  static const std::string doc = [] {
    std::string d = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<form id=\"big\">\r\n<cloneset id=\"c\">\r\n";
    d.reserve(52u << 20);
    for (int c = 1; c <= 2500; ++c) AppendClone(d, c, 200);
    d += "</cloneset>\r\n</form>\r\n";
    return d;
  }();
  return doc;
}

double RawExpatSeconds(const std::string& doc) {
  auto start = Clock::now();
  vexa::bench::ParseWithRawExpat(doc);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double LoadSeconds(vexa::TDataForm& form) {
  vexa::TStringStream in(Document());
  auto start = Clock::now();
  vexa::ReadDataFile(in, form, false);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_RawExpat(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RawExpatSeconds(Document()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond)->Iterations(3);

// The event reader alone, with handlers that do nothing: the floor under
// loading.
void BM_EventReaderOnly(benchmark::State& state) {
  struct Nothing : vexa::IXmlEventHandler {
    void StartElement(const std::string&, const vexa::XmlAttributes&) override {}
    void Text(const std::string&) override {}
    void EndElement(const std::string&) override {}
  };
  double expat = 0, total = 0;
  for (auto _ : state) {
    expat += RawExpatSeconds(Document());
    Nothing n;
    vexa::TStringStream in(Document());
    auto start = Clock::now();
    vexa::ReadXml(in, n);
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["reader_vs_expat"] = expat / total;
}
BENCHMARK(BM_EventReaderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each round parses with raw expat and then loads into the store, so both
// see the same machine load.
void BM_LoadStore(benchmark::State& state) {
  double expat = 0, load = 0;
  for (auto _ : state) {
    expat += RawExpatSeconds(Document());
    vexa::TDataForm form(0);
    load += LoadSeconds(form);
  }
  state.counters["load_vs_expat"] = expat / load;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->Iterations(5);

// Saving writes a real file through the address layer (the locked file
// stream), as users save.
void BM_SaveStore(benchmark::State& state) {
  vexa::TDataForm form(0);
  double load = LoadSeconds(form);
  std::string path = vexa::TempFolder() + "data-bench-save.xml";
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    form.SaveForm(path, "", "", "", false);
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["save_vs_load"] = total / static_cast<double>(state.iterations()) / load;
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveStore)->Unit(benchmark::kMillisecond)->Iterations(3);

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// A file with one table of 500,000 lines, written in pieces so that the
// document itself never sits in memory.
std::string LongTableFile() {
  std::string path = vexa::TempFolder() + "data-bench-long-table.xml";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<form id=\"long\">\r\n<table id=\"t\">\r\n";
  std::string chunk;
  for (int i = 1; i <= 500000; ++i) {
    chunk += "<line id=\"" + std::to_string(i) + "\"><col id=\"1\">\xD1\xF2\xF0\xEE\xEA\xE0 " + std::to_string(i) +
             "</col><col id=\"2\">" + std::to_string(i * 3) + ".75</col><col id=\"3\">" + std::to_string(i % 1000) +
             "</col></line>\r\n";
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << "</table>\r\n</form>\r\n";
  return path;
}

void BM_LongTable(benchmark::State& state) {
  std::string path = LongTableFile();
  vexa::TFileStream probe(path, vexa::FileMode::Read);
  double fileSize = static_cast<double>(probe.Size());
  double ratio = 0;
  bool fileBacked = false;
  for (auto _ : state) {
    long before = ResidentBytes();
    vexa::TDataForm form(0);
    vexa::TFileStream in(path, vexa::FileMode::Read);
    vexa::ReadDataFile(in, form, false);
    vexa::TDataTable* t = form.GetTable("", 1, "t");
    fileBacked = t && t->IsFileBacked() && t->LineCount() == 500000;
    ratio = static_cast<double>(ResidentBytes() - before) / fileSize;
  }
  state.counters["rss_vs_file"] = ratio;
  state.counters["file_backed"] = fileBacked ? 1 : 0;
  std::remove(path.c_str());
}
BENCHMARK(BM_LongTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// N cells, one per line, on lines `step` apart; loaded and saved (to memory,
// the writing of the file itself is BM_SaveStore's) in thread CPU seconds.
double SparseRoundSeconds(int cells, int step) {
  std::string doc = "<form id=\"sparse\"><table id=\"t\">";
  for (int i = 1; i <= cells; ++i) {
    doc += "<line id=\"" + std::to_string(i * step) + "\"><col id=\"" + std::to_string(1 + i % 7) + "\">" +
           std::to_string(i) + "</col></line>";
  }
  doc += "</table></form>";
  auto start = Clock::now();
  vexa::TDataForm form(0);
  vexa::TStringStream in(doc);
  vexa::ReadDataFile(in, form, false);
  vexa::TStringStream out;
  vexa::WriteDataFile(out, form, "", "", "", false);
  benchmark::DoNotOptimize(out.Data().size());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SparseLines(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  double sparse = 0, dense = 0;
  for (auto _ : state) {
    dense += SparseRoundSeconds(cells, 1);
    sparse += SparseRoundSeconds(cells, 10007);
  }
  state.counters["sparse_vs_dense"] = sparse / dense;
  state.counters["us_per_cell"] = sparse * 1e6 / static_cast<double>(state.iterations()) / cells;
}
BENCHMARK(BM_SparseLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
