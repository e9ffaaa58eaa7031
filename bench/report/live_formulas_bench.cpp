// Live formulas of a report session on a list form of 5,000 lines: a value
// committed into a cell computes its line's formula and the summary line's
// totals (the engine's incremental recalculation) and writes them into the
// grid. Goal: under 5 ms per commit.
//
// BM_Commit times one commit with live formulas (grid value, store, the
// dependants, the computed cells written back): the line's own total and the
// two column totals over 5,000 lines it changes (counter `changed`).
// BM_CommitWithoutFormulas is the same commit with them turned off, the
// grid's own share. BM_Restart times what a row operation or an undo costs:
// the engine set up again from the grid and the whole form computed.
// BM_CommitOverGrid times both commits alternately in processor time and
// reports commit_ms (the goal), grid_ms and their ratio.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ui_services.h"
#include "report/report_session.h"

namespace vexa {
namespace {

constexpr int kLines = 5000;
constexpr int kValues = 4;  // columns 2..5; column 6 is their sum per line

// A list form: a heading, the list row (column 6 a formula over the line),
// and the summary line 0 with a total of every column; a data file of
// kLines lines, written once into a scratch folder.
struct TListForm {
  std::string folder, templatePath, dataName = "L1.xml";
  TListForm() {
    folder = (std::filesystem::temp_directory_path() / "vexa_live_formulas_bench").string();
    std::filesystem::create_directories(folder);
    templatePath = folder + "/list.vrk";
    std::ofstream t(templatePath, std::ios::binary);
    t << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<fastgrid from_col=\"1\" to_col=\"6\" from_row=\"1\" "
         "to_row=\"3\" version=\"1\">\n<styles><style id=\"1\" type=\"1\"/><style id=\"2\" type=\"4\"/></styles>\n"
         "<rows><row id=\"1\" form=\"L1\" table=\"L\" type=\"1\"/><row id=\"2\" form=\"L1\" table=\"L\" type=\"2\"/>"
         "<row id=\"3\" form=\"L1\" table=\"L\"/></rows>\n<cells>";
    for (int c = 1; c <= 6; ++c) {
      t << "<cell row=\"1\" col=\"" << c << "\">Column " << c << "</cell>";
      t << "<cell row=\"2\" col=\"" << c << "\" style=\"" << (c == 1 ? 1 : 2) << "\" col_id=\"" << c << "\"";
      if (c == 6) t << " formula=\"=@:2+@:3+@:4+@:5\"";
      t << "/>";
      if (c > 1) t << "<cell row=\"3\" col=\"" << c << "\" style=\"2\" line_id=\"0\" col_id=\"" << c
                   << "\" formula=\"=*:@\"/>";
    }
    t << "</cells>\n<default_form>L1</default_form>\n</fastgrid>\n";
    std::ofstream d(folder + "/" + dataName, std::ios::binary);
    d << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n<form id=\"L1\"><table id=\"L\">";
    // Calculated already: column c of line l holds l * c + 0.25, column 6
    // their sum, line 0 the totals (kLines / 4 is whole).
    const long long n = kLines, triangle = n * (n + 1) / 2;
    d << "<line id=\"0\">";
    for (int c = 2; c <= 1 + kValues; ++c) d << "<col id=\"" << c << "\">" << c * triangle + n / 4 << ".00</col>";
    d << "<col id=\"6\">" << 14 * triangle + n << ".00</col></line>";
    for (int line = 1; line <= kLines; ++line) {
      d << "<line id=\"" << line << "\"><col id=\"1\">item " << line << "</col>";
      for (int c = 2; c <= 1 + kValues; ++c) d << "<col id=\"" << c << "\">" << line * c << ".25</col>";
      d << "<col id=\"6\">" << 14 * line + 1 << ".00</col></line>";
    }
    d << "</table></form>\n</root>\n";
  }
};

const TListForm& Form() {
  static const TListForm form;
  return form;
}

struct TOpened {
  HeadlessUiServices ui;
  TReportSession session;
  std::vector<TFastRepRange*> cells;  // column 3 of every line
  int next = 0;

  explicit TOpened(bool live) {
    SetUiServices(&ui);
    session.TemplateName = Form().templatePath;
    session.DataPlace = Form().folder;
    session.DataFiles = {Form().dataName};
    session.SetLiveFormulas(live);
    TStringStream text(session.ReadTemplate());
    session.BeginOpen(true, "");
    session.LoadTemplate(text);
    session.LoadData();
    session.EndOpen("");
    TFastRepGrid& grid = session.Grid();
    grid.ForEachRange([&](TFastRange& r) {
      auto* c = dynamic_cast<TFastRepRange*>(&r);
      if (c && c->col_id == 3 && grid.RepRow(c->rect.top).type == rtListLine) cells.push_back(c);
    });
  }
  ~TOpened() { SetUiServices(nullptr); }

  // One commit as the editor makes it, on the lines in turn.
  void Commit() {
    TFastRepRange& cell = *cells[static_cast<size_t>(next) % cells.size()];
    session.Grid().SetValue(cell, std::to_string(next) + ".50");
    ++next;
  }
};

void BM_Commit(benchmark::State& state) {
  TOpened form(true);
  if (!form.session.Live().Running() || form.cells.size() != kLines) state.SkipWithError("live formulas not running");
  for (auto _ : state) form.Commit();
  state.counters["formulas"] = static_cast<double>(form.session.Live().FormulaCount());
  state.counters["changed"] = static_cast<double>(form.session.Live().LastChanged());
}

void BM_CommitWithoutFormulas(benchmark::State& state) {
  TOpened form(false);
  for (auto _ : state) form.Commit();
}

void BM_Restart(benchmark::State& state) {
  TOpened form(true);
  for (auto _ : state) {
    form.session.SetLiveFormulas(false);
    form.session.SetLiveFormulas(true);
  }
}

// Processor time of the process: the machine is shared, and waiting for a
// core is no cost of the commit.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_CommitOverGrid(benchmark::State& state) {
  TOpened live(true), plain(false);
  double withFormulas = 0, without = 0;
  for (auto _ : state) {
    double start = ProcessSeconds();
    live.Commit();
    withFormulas += ProcessSeconds() - start;
    start = ProcessSeconds();
    plain.Commit();
    without += ProcessSeconds() - start;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["commit_ms"] = withFormulas * 1000 / n;
  state.counters["grid_ms"] = without * 1000 / n;
  state.counters["ratio"] = without > 0 ? withFormulas / without : 0;
}

BENCHMARK(BM_Commit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitWithoutFormulas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Restart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOverGrid)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace vexa
