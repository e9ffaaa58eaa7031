// Reading a gzip-compressed data file of 50 MB through TUngzippedStream and
// TReverseStream, against plain zlib decompression of the same file.
//
// BM_Ratio reports `ratio` = plain zlib CPU time / stream CPU time (best of
// five each; CPU time because the machine is shared) (the goal is at
// least 0.8), `rss_growth_kb`, how much the peak resident size grew while
// the streams read the file (it must stay flat: the file is never held
// whole), and `reverse_ms`, what the reverse layer adds to decompression
// alone (TUngzippedStream checks the CRC with a faster routine than zlib's,
// so the decompression alone is faster than gzread).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>

#include "base/work_folders.h"
#include "services/gzip_streams.h"
#include "services/reverse_stream.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

// Writes the data file compressed, line by line, so that building it never
// holds it in memory either.
const std::string& DataFile() {
  static const std::string path = [] {
    std::string p = vexa::MakeTempFileName("services-bench", ".xml.gz");
    vexa::TGzippedStream out(std::make_unique<vexa::TFileStream>(p, vexa::FileMode::Create));
    out.WriteString("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<form id=\"F1\">\r\n<table id=\"t\">\r\n");
    // Lines as forms have them: a name, a code, amounts; now and then a
    // value with an entity reference, now and then an empty column.
    std::string line;
    for (int i = 1; out.Position() < 50 * 1024 * 1024; ++i) {
      line = "<line id=\"" + std::to_string(i) + "\"><col id=\"1\">\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5 " +
             std::to_string(i) + (i % 50 == 0 ? " &amp; \xEF\xF0\xEE\xF7\xE5\xE5" : "") +
             "</col><col id=\"2\">" + std::to_string(1000 + i % 9000) + "</col><col id=\"3\">" +
             std::to_string(i * 37 % 100000) + "." + std::to_string(i % 100) + "</col><col id=\"4\">" +
             std::to_string(i % 7 * 1250) + ".00</col><col id=\"5\"/><col id=\"6\">" +
             std::to_string(i * 13 % 1000000) + "</col></line>\r\n";
      out.WriteString(line);
    }
    out.WriteString("</table>\r\n</form>\r\n");
    out.Finish();
    return p;
  }();
  return path;
}

double g_plainSeconds = 0;
double g_streamSeconds = 0;
double g_ungzipSeconds = 0;
long g_rssGrowthKb = 0;

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Record(double& best, double seconds) {
  best = best == 0 ? seconds : std::min(best, seconds);
}

void BM_PlainZlib(benchmark::State& state) {
  const std::string& path = DataFile();
  std::string buf(kChunk, '\0');
  for (auto _ : state) {
    std::clock_t start = std::clock();
    gzFile f = gzopen(path.c_str(), "rb");
    gzbuffer(f, 128 * 1024);
    int64_t total = 0;
    int n;
    while ((n = gzread(f, buf.data(), static_cast<unsigned>(buf.size()))) > 0) total += n;
    gzclose(f);
    benchmark::DoNotOptimize(total);
    Record(g_plainSeconds, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    state.SetBytesProcessed(state.bytes_processed() + total);
  }
}
BENCHMARK(BM_PlainZlib)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UngzipReverse(benchmark::State& state) {
  const std::string& path = DataFile();
  std::string buf(kChunk, '\0');
  long before = PeakRssKb();
  for (auto _ : state) {
    std::clock_t start = std::clock();
    vexa::TReverseStream reverse(
        std::make_unique<vexa::TUngzippedStream>(std::make_unique<vexa::TFileStream>(path, vexa::FileMode::Read)));
    int64_t total = 0;
    while (size_t n = reverse.Read(buf.data(), buf.size())) total += static_cast<int64_t>(n);
    benchmark::DoNotOptimize(total);
    Record(g_streamSeconds, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    state.SetBytesProcessed(state.bytes_processed() + total);
  }
  g_rssGrowthKb = PeakRssKb() - before;
}
BENCHMARK(BM_UngzipReverse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UngzipOnly(benchmark::State& state) {
  const std::string& path = DataFile();
  std::string buf(kChunk, '\0');
  for (auto _ : state) {
    std::clock_t start = std::clock();
    vexa::TUngzippedStream gz(std::make_unique<vexa::TFileStream>(path, vexa::FileMode::Read));
    int64_t total = 0;
    while (size_t n = gz.Read(buf.data(), buf.size())) total += static_cast<int64_t>(n);
    benchmark::DoNotOptimize(total);
    Record(g_ungzipSeconds, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    state.SetBytesProcessed(state.bytes_processed() + total);
  }
}
BENCHMARK(BM_UngzipOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Ratio(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_plainSeconds);
  state.counters["ratio"] = g_streamSeconds > 0 ? g_plainSeconds / g_streamSeconds : 0;
  state.counters["rss_growth_kb"] = static_cast<double>(g_rssGrowthKb);
  state.counters["reverse_ms"] = (g_streamSeconds - g_ungzipSeconds) * 1000;
}
BENCHMARK(BM_Ratio)->Iterations(1);

}  // namespace
