// Throughput of the event reader against raw expat over the same bytes.
#include <benchmark/benchmark.h>
#include <expat.h>

#include "base/xml_reader.h"
#include "bench/raw_expat.h"

namespace {

std::string MakeDocument(int lines) {
  // The declared windows-1251 encoding and the non-ASCII bytes on each line send every parse
  // through the reader's unknown-encoding map.
  std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<form id=\"f\">\r\n<table id=\"t\">\r\n";
  for (int i = 1; i <= lines; ++i) {
    doc += "<line id=\"" + std::to_string(i) + "\"><col id=\"1\">\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5 " +
           std::to_string(i) + "</col><col id=\"2\">123.45</col></line>\r\n";
  }
  doc += "</table>\r\n</form>\r\n";
  return doc;
}

const std::string& Document() {
  // Built once per process, so generating 200,000 lines stays outside every timed loop.
  static const std::string doc = MakeDocument(200000);
  return doc;
}

void BM_RawExpat(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    vexa::bench::ParseWithRawExpat(doc);
  }
  // Bytes per second count the whole document once per iteration, the same measure as
  // BM_EventReader.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_RawExpat)->Unit(benchmark::kMillisecond);

void BM_EventReader(benchmark::State& state) {
  struct Count : vexa::IXmlEventHandler {
    size_t n = 0;
    void StartElement(const std::string&, const vexa::XmlAttributes&) override { ++n; }
    void Text(const std::string& t) override { n += t.size(); }
    void EndElement(const std::string&) override {}
  };
  const std::string& doc = Document();
  for (auto _ : state) {
    // A fresh counter each round; DoNotOptimize keeps the compiler from dropping the counting
    // handlers.
    Count c;
    vexa::ReadXmlString(doc, c);
    benchmark::DoNotOptimize(c.n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_EventReader)->Unit(benchmark::kMillisecond);

}  // namespace
