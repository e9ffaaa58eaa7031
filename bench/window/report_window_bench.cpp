// Opening a long list form in a report window (template, data, first paint)
// against loading the same template and data into the report grid alone.
// BM_WindowOverGrid times both alternately in each iteration and reports
// their ratio (goal: at most 3).
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/ui_services.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/ui/grid_widget.h"
#include "report/window/report_form.h"

namespace vexa {
namespace {

constexpr int kLines = 5000;
constexpr int kColumns = 6;

// A form with one heading row and a list of kColumns value cells, and a data
// file of kLines lines, written once into a scratch folder.
struct TListForm {
  std::string folder, templatePath, dataName = "L1.xml";
  TListForm() {
    folder = (std::filesystem::temp_directory_path() / "vexa_report_window_bench").string();
    std::filesystem::create_directories(folder);
    templatePath = folder + "/list.vrk";
    std::ofstream t(templatePath, std::ios::binary);
    t << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<fastgrid from_col=\"1\" to_col=\"" << kColumns
      << "\" from_row=\"1\" to_row=\"2\" version=\"1\">\n<styles><style id=\"1\" type=\"1\"/>"
         "<style id=\"2\" type=\"3\"/></styles>\n<rows><row id=\"1\" form=\"L1\" table=\"H\"/>"
         "<row id=\"2\" form=\"L1\" table=\"L\" type=\"2\"/></rows>\n<cells>";
    for (int c = 1; c <= kColumns; ++c) {
      t << "<cell row=\"1\" col=\"" << c << "\">Column " << c << "</cell>";
      t << "<cell row=\"2\" col=\"" << c << "\" style=\"" << (c == 1 ? 1 : 2) << "\" col_id=\"" << c << "\"/>";
    }
    t << "</cells>\n<default_form>L1</default_form>\n</fastgrid>\n";
    std::ofstream d(folder + "/" + dataName, std::ios::binary);
    d << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n<form id=\"L1\"><table id=\"L\">";
    for (int line = 1; line <= kLines; ++line) {
      d << "<line id=\"" << line << "\"><col id=\"1\">item " << line << "</col>";
      for (int c = 2; c <= kColumns; ++c) d << "<col id=\"" << c << "\">" << line * c << ".25</col>";
      d << "</line>";
    }
    d << "</table></form>\n</root>\n";
  }
};

const TListForm& Form() {
  static const TListForm form;
  return form;
}

void LoadGridAlone() {
  TFastRepGrid grid;
  grid.LoadWholeTemplateFile(Form().templatePath);
  grid.SetWorkMode(wmWork);
  grid.LoadDataFile(Form().folder + "/" + Form().dataName, false);
  benchmark::DoNotOptimize(grid.MaxRow());
}

// Opens the form in a window, paints it once and hands the window back (its
// closing is not part of opening).
std::unique_ptr<TReportForm> OpenInWindow() {
  auto owned = std::make_unique<TReportForm>();
  TReportForm& window = *owned;
  window.Session().TemplateName = Form().templatePath;
  window.Session().DataPlace = Form().folder;
  window.Session().DataFiles = {Form().dataName};
  window.resize(1280, 900);
  window.ViewReport("");
  // The first paint of what the user sees.
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  window.render(&image);
  benchmark::DoNotOptimize(image.constBits());
  return owned;
}

void Close(std::unique_ptr<TReportForm> window) { window->CloseReport(true); }

void BM_GridAlone(benchmark::State& state) {
  for (auto _ : state) LoadGridAlone();
}

void BM_Window(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<TReportForm> window = OpenInWindow();
    state.PauseTiming();
    Close(std::move(window));
    state.ResumeTiming();
  }
}

using TClock = std::chrono::steady_clock;
double Seconds(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

void BM_WindowOverGrid(benchmark::State& state) {
  double grid = 0, window = 0;
  for (auto _ : state) {
    TClock::time_point start = TClock::now();
    LoadGridAlone();
    grid += Seconds(start);
    start = TClock::now();
    std::unique_ptr<TReportForm> opened = OpenInWindow();
    window += Seconds(start);
    Close(std::move(opened));
  }
  state.counters["ratio"] = grid > 0 ? window / grid : 0;
  state.counters["grid_ms"] = grid * 1000 / static_cast<double>(state.iterations());
  state.counters["window_ms"] = window * 1000 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_GridAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOverGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vexa
