/*
 * Runs the print command. It parses the arguments into page settings and task texts, runs the page
 * engine into a private scratch folder, then turns the page files into one PDF. Usage errors
 * return 2 before any work is done; a failed pass, an empty pass or a write error returns 1. With
 * --pages it skips the engine and converts the user's pages folder, refusing while the busy marker
 * is there. RunPrintCommandMain sets up the offscreen GUI application the fonts need before
 * calling RunPrintCommand.
 */
#include "printing/pages/print_command.h"

#include <unistd.h>

#include <QGuiApplication>
#include <charconv>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "base/fs_util.h"
#include "base/utf8.h"
#include "base/work_folders.h"
#include "printing/pages/fastprinting.h"
#include "printing/pages/grid_print.h"
#include "printing/pages/page_files.h"
#include "printing/pages/pdf_pages.h"

namespace vexa {
namespace {

// Its own type, so that only these errors are caught by the argument loop's handler and turned
// into status 2.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int ParseInt(const std::string& text, const char* what) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a number: "12mm" and an empty string are rejected instead of being read
  // as 12 or 0.
  if (ec != std::errc() || end != text.data() + text.size()) throw TUsageError(std::string("bad ") + what + " '" + text + "'");
  return v;
}

TPageNumbers ParseNumbers(const std::string& s) {
  // A name's index in this table is its TPageNumbers value, pnNone through pnBottomRight.
  static const char* kNames[] = {"none", "top-left", "top-center", "top-right",
                                 "bottom-left", "bottom-center", "bottom-right"};
  for (int i = 0; i < 7; ++i)
    if (s == kNames[i]) return static_cast<TPageNumbers>(i);
  throw TUsageError("unknown page-number position '" + s + "'");
}

// A folder of its own for the pages, so that a preview showing the user's
// pages folder is not disturbed; removed when the command ends.
class TScratchFolder {
 public:
  // The process id plus the tick count keeps concurrent runs, and successive runs in one process,
  // apart.
  TScratchFolder() : path_(TempFolder() + "vexa-print-" + std::to_string(::getpid()) + "-" + std::to_string(TickCount())) {}
  // The folder and every page in it are removed when the object leaves scope, after the PDF has
  // been written from it.
  ~TScratchFolder() { DeleteTree(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The pages the printing object prepared (a script's print under `vexa
// script`) in the user's pages folder, into one PDF.
int WritePreparedPages(const std::string& pdf, std::ostream& out, std::ostream& err) {
  const std::string folder = DefaultPagesFolder();
  // Converting while a pass may still write could capture only part of the pages.
  if (FileExists(folder + "/" + kBusyMarker)) {
    err << "vexa: print: the pages in " << folder << " are still being prepared\n";
    return 1;
  }
  try {
    const int written = WritePagesPdf(folder, pdf);
    out << pdf << ": " << written << " page(s)\n";
    return 0;
  } catch (const std::exception& e) {
    err << "vexa: print: " << folder << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int RunPrintCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string pdf;
  std::vector<std::string> tasks, positional;
  bool reverse = false, hideEmpty = false, pagesFolder = false;
  TPageSettings s;
  // Unlike a default TPageSettings, numbers go at the bottom right and appear on the first page
  // too, unless options change that.
  s.PageNumbers = pnBottomRight;
  s.NumberOnFirstPage = true;
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Consumes the next argument; an option that needs a value but ends the list is a usage
      // error.
      auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw TUsageError(a + " needs a value");
        return args[++i];
      };
      if (a == "--pdf" || a == "-o") {
        pdf = value();
      } else if (a == "--task") {
        tasks.push_back(value());
      } else if (a == "--pages") {
        pagesFolder = true;
      } else if (a == "--margins") {
        std::vector<int> m;
        // Example: "10,15,10,20" sets left 10, top 15, right 10 and bottom 20 mm; three or five
        // parts are rejected.
        for (std::string_view part : SplitView(value(), ',')) m.push_back(ParseInt(std::string(part), "margin"));
        if (m.size() != 4) throw TUsageError("--margins takes four numbers L,T,R,B");
        for (int v : m)
          if (v < 0 || v > 200) throw TUsageError("margins lie between 0 and 200 mm");
        s.MarginLeftMM = m[0], s.MarginTopMM = m[1], s.MarginRightMM = m[2], s.MarginBottomMM = m[3];
      } else if (a == "--paper") {
        const std::string v = value();
        const size_t x = v.find('x');
        if (x == std::string::npos) throw TUsageError("--paper takes WxH in millimetres");
        // "210x297" splits at the first x into 210 and 297; each side must be a whole number of
        // millimetres.
        s.WidthMM = ParseInt(v.substr(0, x), "paper width");
        s.HeightMM = ParseInt(v.substr(x + 1), "paper height");
        if (s.WidthMM < 50 || s.HeightMM < 50 || s.WidthMM > 2000 || s.HeightMM > 2000)
          throw TUsageError("paper sides lie between 50 and 2000 mm");
      } else if (a == "--mirror") {
        s.MirrowMargins = true;
      } else if (a == "--numbers") {
        s.PageNumbers = ParseNumbers(value());
      } else if (a == "--no-first-number") {
        s.NumberOnFirstPage = false;
      } else if (a == "--first-page") {
        s.FirstPageNumber = ParseInt(value(), "first page");
        if (s.FirstPageNumber < 1) throw TUsageError("the first page number is 1 or more");
      } else if (a == "--reverse") {
        reverse = true;
      } else if (a == "--hide-empty") {
        hideEmpty = true;
      } else if (!a.empty() && a[0] == '-') {
        throw TUsageError("unknown option '" + a + "'");
      } else {
        positional.push_back(a);
      }
    }
    if (pdf.empty()) throw TUsageError("no output file given (--pdf OUT.pdf)");
    // --pages still needs --pdf, checked above, and excludes templates and --task texts.
    if (pagesFolder) {
      if (!positional.empty() || !tasks.empty()) throw TUsageError("--pages takes no template and no task");
      return WritePreparedPages(pdf, out, err);
    }
    if (!positional.empty()) {
      std::string data;
      // Data files after the template are joined with commas: "T a b" gives the data "a,b".
      for (size_t i = 1; i < positional.size(); ++i) data += (data.empty() ? "" : ",") + positional[i];
      // A template alone is still a task of the grid ("," marks it printable).
      std::string name = MakeTaskName(positional[0], data, reverse, hideEmpty);
      if (name.find(',') == std::string::npos) name += ",";
      // The task built from the positional words comes before any --task texts.
      tasks.insert(tasks.begin(), name);
    }
    if (tasks.empty()) throw TUsageError("no template given");
  } catch (const TUsageError& e) {
    err << "vexa: print: " << e.what() << "\nTry 'vexa --help'.\n";
    return 2;
  }

  try {
    TScratchFolder folder;
    int pages = 0;
    {
      // The engine lives in an inner scope, so it is gone before its pages are converted and the
      // scratch folder is removed.
      TFastPrinting engine(folder.Path());
      engine.Settings() = s;
      engine.SetTaskProvider(std::make_shared<TRepGridTaskProvider>());
      for (const std::string& t : tasks) engine.AddTask(t, 0, 0, true);
      engine.Print();
      engine.WaitIdle();
      const TPassResult r = engine.LastResult();
      // The pass's messages reach err even when it succeeds; a failed pass returns 1 before any
      // PDF is made.
      for (const std::string& m : r.messages) err << "vexa: print: " << m << "\n";
      if (r.failed) return 1;
      pages = r.pagesWritten;
    }
    // A pass that wrote no page gives status 1 and leaves the output file untouched.
    if (pages == 0) {
      err << "vexa: print: nothing to print\n";
      return 1;
    }
    const int written = WritePagesPdf(folder.Path(), pdf);
    out << pdf << ": " << written << " page(s)\n";
    return 0;
  } catch (const std::exception& e) {
    err << "vexa: print: " << e.what() << "\n";
    return 1;
  }
}

int RunPrintCommandMain(int argc, char** argv) {
  // Fonts need a GUI application; no display is needed or used.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program's name; argv + 2 skips the program and the command word, leaving the
  // command's own arguments.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  return RunPrintCommand({argv + 2, argv + argc}, std::cout, std::cerr);
}

}  // namespace vexa
