// Relations over long lists: the run must grow linearly with the lines, and
// a compiled cache must spare most of the parsing time. Both are measured as
// ratios in the same process; the "ratio" counters are what to watch.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "relations/RepTests.h"
#include "relations/RepTestsParser.h"

namespace vexa {
namespace {

std::string Folder() {
  static std::string dir = [] {
    std::string d = TempFolder() + "relations-bench-" + std::to_string(TickCount()) + "/";
    MakeDirs(d);
    return d;
  }();
  return dir;
}

// A form with one list table of `lines` lines: col 3 = col 1 + col 2, except
// every hundredth line.
std::string DataFile(int lines) {
  std::string path = Folder() + "f1-" + std::to_string(lines) + ".xml";
  if (FileExists(path)) return path;
  std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<form id=\"F1\">\r\n<table id=\"T1\">\r\n";
  for (int l = 1; l <= lines; ++l) {
    int a = l % 97, b = l % 13, c = a + b + (l % 100 == 0 ? 1 : 0);
    xml += "<line id=\"" + std::to_string(l) + "\"><col id=\"1\">" + std::to_string(a) + "</col><col id=\"2\">" +
           std::to_string(b) + "</col><col id=\"3\">" + std::to_string(c) + "</col><col id=\"4\">K" +
           std::to_string(l % 50) + "</col></line>\r\n";
  }
  xml += "</table>\r\n</form>\r\n";
  WriteFileSafely(path, xml);
  return path;
}

// `count` relations, each over every line of the list.
std::string TestsText(int count) {
  std::string t = "#FORM F1\n#PART T1\n#FOREACHLINE T1\n";
  for (int i = 1; i <= count; ++i) {
    t += "#ERROR " + std::to_string(i) + ", 5\nСумма граф 1 и 2 не равна графе 3 (" + std::to_string(i) + ")\n#END\n";
    switch (i % 4) {
      case 0: t += "#TEST LINE:1 + LINE:2 = LINE:3\n"; break;
      case 1: t += "#TEST LINE:3 - LINE:2 == LINE:1 OR LINE:4 LIKE [*9]\n"; break;
      case 2: t += "#TEST LINE:4 IN [K1..K3,K7] OR round(LINE:3 / 2, 1) >= 0\n"; break;
      default: t += "#TEST NOT LINE:1 & \"x\" = \"\"; LINE:3\n"; break;
    }
    t += "#ENDERR\n";
  }
  return t + "#END\n";
}

std::string TestsFile(int count) {
  std::string path = Folder() + "rel-" + std::to_string(count) + ".txt";
  if (!FileExists(path)) WriteFileSafely(path, TestsText(count));
  return path;
}

double RunSeconds(int lines, int relations) {
  TRepTests tests;
  tests.Forms.push_back({"F1", DataFile(lines)});
  tests.Tests.push_back({TestsFile(relations), nullptr});
  tests.TestsFileName = Folder() + "errors.xml";
  tests.Tests[0].Tree = LoadTestsFile(tests.Tests[0].FileName).tree;  // time the run, not the parse
  auto start = std::chrono::steady_clock::now();
  tests.Run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ten times the lines may take at most twelve times as long.
void BM_RunGrowsLinearly(benchmark::State& state) {
  for (auto _ : state) {
    double small = RunSeconds(1000, 1000);
    double large = RunSeconds(10000, 1000);
    state.counters["ratio"] = large / small;
    state.counters["ms_1000_lines"] = small * 1000;
    state.counters["ms_10000_lines"] = large * 1000;
    if (large > 12 * small) state.SkipWithError("run time grows faster than the lines");
  }
}
BENCHMARK(BM_RunGrowsLinearly)->Iterations(1)->Unit(benchmark::kMillisecond);

// Loading a large tests file from its cache against parsing it.
void BM_CacheAgainstParsing(benchmark::State& state) {
  std::string path = TestsFile(5000);
  std::string text;
  ReadWholeFile(path, text);
  LoadTestsFile(path);  // writes the cache
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto parsed = ParseTests(text);
    auto t1 = std::chrono::steady_clock::now();
    TTestsLoad cached = LoadTestsFile(path);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(parsed);
    if (!cached.fromCache) state.SkipWithError("the cache was not used");
    double ratio = std::chrono::duration<double>(t1 - t0).count() / std::chrono::duration<double>(t2 - t1).count();
    state.counters["ratio"] = ratio;
    if (ratio < 5) state.SkipWithError("the cache is less than five times faster than parsing");
  }
}
BENCHMARK(BM_CacheAgainstParsing)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexa
