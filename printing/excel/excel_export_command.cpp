/*
 * Parses the export command's words into options, loads the template and then each data file into
 * a report grid, and passes the grid to the Excel exporter. A usage problem returns 2 before
 * anything is loaded. An exception from loading or writing is reported on `err` and returns 1. The
 * output path is printed only when the export succeeds.
 */
#include "printing/excel/excel_export_command.h"

#include <exception>
#include <optional>

#include "base/fs_util.h"
#include "base/stream.h"
#include "base/utf8.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "printing/excel/FastGridExcel.h"

namespace vexa {
namespace {

struct TExportArgs {
  std::string templateFile;
  std::vector<std::string> dataFiles;
  std::string output;
  std::string sheet;
  bool sheetGiven = false;
  bool colours = false;
};

// Fills `a` from the words; returns an error text for a usage error.
std::string ParseArgs(const std::vector<std::string>& args, TExportArgs& a) {
  std::vector<std::string> positional;
  // After "--", every word is positional, even one that starts with '-'.
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next word as the option's value and advances i so the loop skips it; at the end of
    // the list it yields nullopt.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-o" || arg == "--output")) {
      auto v = value();
      if (!v) return "option '" + arg + "' needs a file name";
      a.output = *v;
    } else if (options && arg.rfind("--output=", 0) == 0) {
      // 9 is the length of "--output="; an empty value is caught later as a missing output file.
      a.output = arg.substr(9);
    } else if (options && arg == "--sheet") {
      auto v = value();
      if (!v) return "option '--sheet' needs a name";
      a.sheet = *v;
      a.sheetGiven = true;
    } else if (options && arg.rfind("--sheet=", 0) == 0) {
      a.sheet = arg.substr(8);
      a.sheetGiven = true;
    } else if (options && (arg == "--colours" || arg == "--colors")) {
      a.colours = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return "no template given";
  if (a.output.empty()) return "no output file given (-o OUT.xls or -o OUT.xlsx)";
  if (!EndsWithText(a.output, ".xls") && !EndsWithText(a.output, ".xlsx")) {
    return "the output file must end in .xls or .xlsx: " + a.output;
  }
  // The first positional word is the template; the remaining words are data files, loaded in the
  // given order.
  a.templateFile = positional.front();
  a.dataFiles.assign(positional.begin() + 1, positional.end());
  return {};
}

void Export(const TExportArgs& a) {
  TFastRepGrid grid;
  grid.LoadWholeTemplateFile(a.templateFile);
  grid.SetWorkMode(wmWork);
  for (const std::string& data : a.dataFiles) {
    // The window skips a data file it cannot find; a name typed on the
    // command line that finds nothing is a mistake worth stopping for.
    if (!FileExists(data)) throw EStreamError("Файл данных не найден: " + data);
    TFileStream in(data, FileMode::Read);
    grid.LoadData(in, false);
  }
  TFastGridExcel excel;
  // sheetGiven keeps an explicit "--sheet=" with an empty name distinct from no option, which
  // falls back to the grid's default form.
  excel.ExportGrid(a.output, a.sheetGiven ? a.sheet : grid.DefaultForm(), &grid, true, a.colours);
}

}  // namespace

int RunExcelExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TExportArgs a;
  // ParseArgs returns empty text on success, so any text is a usage error.
  if (std::string problem = ParseArgs(args, a); !problem.empty()) {
    err << "vexa: export: " << problem << "\nTry 'vexa --help'.\n";
    return 2;
  }
  try {
    Export(a);
  } catch (const std::exception& e) {
    err << "vexa: export: " << e.what() << "\n";
    return 1;
  }
  out << a.output << "\n";
  return 0;
}

}  // namespace vexa
