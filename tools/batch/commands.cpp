/*
 * Implements the batch commands check, calc, transfer and consolidate. RunBatchCommand builds a
 * CLI11 parser for the named command. Each Run function resolves the DATA arguments into
 * companies, runs its per-company work through RunTargets or RunHere, and ends with Finish.
 * Guarded turns whatever a company's work raises into a result with an exit status, which becomes
 * a TReport whose text or JSON Finish prints. With several folders, companies run in forked
 * workers that send back encoded reports, and check defers flushing its error files until all are
 * done.
 */
#include "tools/batch/commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "base/fs_util.h"
#include "base/xml_reader.h"
#include "data/data_table.h"
#include "lexer/ing_lex.h"
#include "relations/rel_value.h"
#include "tools/batch/company.h"
#include "tools/batch/pool.h"
#include "tools/batch/report.h"
#include "tools/batch/steps.h"

namespace vexa::batch {
namespace {

namespace fs = std::filesystem;

// Appended to every command's help after its examples by Footer.
constexpr const char* kExitCodes =
    "Exit status: 0 done and clean, 1 the relations found errors, 2 bad usage or\n"
    "input (the message names the file), 3 internal failure. With many companies\n"
    "the worst company's status counts; a failing company is reported and the\n"
    "others go on.\n";

// Options every command shares.
struct TCommon {
  std::vector<std::string> data;  // folders or data files
  std::string list;               // a file listing company folders
  bool json = false, quiet = false;
  // 0 means no -j was given; RunCompanies then uses the core count.
  unsigned jobs = 0;
};

// many adds --list and --jobs, which matter only where folders can go to the worker pool. Transfer
// and consolidate pass false, and consolidate adds its own --list.
void AddCompanyOptions(CLI::App& app, TCommon& common, bool many) {
  app.add_option("DATA", common.data, "company folders or the data files of one company")->type_name("DATA");
  app.add_flag("-q,--quiet", common.quiet, "print nothing but errors; no progress bar");
  if (!many) return;
  app.add_option("-l,--list", common.list, "a file naming company folders, one per line")->check(CLI::ExistingFile);
  app.add_option("-j,--jobs", common.jobs, "companies worked on at once (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
}

// The companies named by the arguments: folders each make a company, files
// together make one. Mixed arguments are a usage error.
struct TTargets {
  std::vector<fs::path> folders;
  std::vector<fs::path> files;
};

TTargets Targets(const TCommon& common) {
  TTargets t;
  for (const std::string& item : common.data) {
    // An item that does not exist or cannot be examined sets ec, makes is_directory false and
    // counts as a file.
    std::error_code ec;
    (fs::is_directory(item, ec) ? t.folders : t.files).push_back(item);
  }
  if (!common.list.empty()) {
    // Folders from the list file join those given as arguments.
    for (const fs::path& folder : ReadFolderList(common.list)) t.folders.push_back(folder);
  }
  if (!t.folders.empty() && !t.files.empty()) {
    throw CLI::ValidationError("give company folders or the data files of one company, not both");
  }
  if (t.folders.empty() && t.files.empty()) throw CLI::ValidationError("no company folder or data file given");
  return t;
}

// Runs `work` for one company and turns what it raises into the company's
// status: the user's input at fault is 2, anything else 3.
TJson Guarded(const std::string& company, const std::function<TJson()>& work) {
  // Catch clauses are tried in order, so the input errors must stay above the std::exception
  // handler to map to kExitBadInput.
  try {
    return work();
  } catch (const EBatchInput& e) {
    return CompanyResult(company, kExitBadInput, e.what());
  } catch (const EIngLexException& e) {
    return CompanyResult(company, kExitBadInput, e.what());
  } catch (const EXmlParseError& e) {
    return CompanyResult(company, kExitBadInput, e.what());
  } catch (const EDataError& e) {
    return CompanyResult(company, kExitBadInput, e.what());
  } catch (const ERelRuntimeError& e) {
    return CompanyResult(company, kExitBadInput, e.what());
  } catch (const std::exception& e) {
    return CompanyResult(company, kExitInternal, e.what());
  }
}

// A progress bar on standard error while many companies are worked on,
// only when that is a terminal.
class TProgress {
 public:
  // The bar shows only when not quiet, for more than one company, and when standard error is a
  // terminal. With total at least 2, the division in Step never meets zero.
  TProgress(const std::string& command, size_t total, bool quiet)
      : command_(command), total_(total), shown_(!quiet && total > 1 && isatty(STDERR_FILENO)) {}
  void Step() {
    if (!shown_) return;
    ++done_;
    // filled scales progress to a 30-character bar: 3 of 8 done gives 3*30/8 = 11 '#' and 19 '.'.
    // The leading carriage return redraws the same line.
    const size_t width = 30, filled = done_ * width / total_;
    std::fprintf(stderr, "\rvexa %s: [%s%s] %zu/%zu", command_.c_str(), std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), done_, total_);
    // The last step ends the line, so later output starts on a fresh one.
    if (done_ == total_) std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  bool Shown() const { return shown_; }
  void Interrupt() {  // a message is about to be written: start it on a line of its own
    // Only mid-run: before the first step nothing is drawn, and after the last step the newline is
    // already written.
    if (shown_ && done_ > 0 && done_ < total_) std::fputc('\n', stderr);
  }

 private:
  std::string command_;
  size_t total_, done_ = 0;
  bool shown_;
};

// What a command prints of a company on standard output when not --json;
// with many companies `prefix` ("FOLDER: ") starts each line.
using TTextOf = std::function<std::string(const TJson& result, const std::string& prefix)>;

// The work of one company: its result object; the files it wrote without
// flushing them go to `unflushed`.
using TCompanyWork = std::function<TJson(const TCompany&, std::vector<std::string>& unflushed)>;

TReport ReportOf(const TJson& result, const TCommon& common, const TTextOf& text, const std::string& prefix) {
  TReport report;
  // A result without exitCode counts as an internal failure.
  report.exitCode = result.value("exitCode", kExitInternal);
  report.message = result.value("message", "");
  // With --json the company's own object, indented by 2, is its output. Finish indents it again to
  // fit into the companies array.
  report.output = common.json ? result.dump(2) : text(result, prefix);
  return report;
}

// The report of one company's work, whatever it raises (see Guarded).
TReport Reported(const std::string& name, const std::string& prefix, const TCommon& common, const TTextOf& text,
                 const std::function<TJson(std::vector<std::string>& unflushed)>& work) {
  std::vector<std::string> unflushed;
  // The work fills unflushed inside Guarded. The list is kept even when the work throws, so files
  // written before a failure are still listed.
  TReport report = ReportOf(Guarded(name, [&] { return work(unflushed); }), common, text, prefix);
  report.unflushed = std::move(unflushed);
  return report;
}

// A single company in this process; its message goes to standard error.
TReport RunHere(const std::string& command, const std::string& name, const TCommon& common, const TTextOf& text,
                const std::function<TJson(std::vector<std::string>&)>& work) {
  // Empty prefix: a single company's lines need no folder name.
  TReport report = Reported(name, {}, common, text, work);
  // Printed even with --json or --quiet, unlike in RunCompanies, which holds messages back in
  // those modes.
  if (!report.message.empty()) std::cerr << "vexa " << command << ": " << report.message << std::endl;
  return report;
}

// Many companies in worker processes (see pool.h), each rendering its own
// report.
std::vector<TReport> RunCompanies(const std::string& command, const std::vector<fs::path>& folders,
                                  const TCommon& common, const TTextOf& text, const TCompanyWork& work) {
  // hardware_concurrency may return 0, hence the floor of one worker.
  const unsigned workers = common.jobs ? common.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::vector<TReport> reports(folders.size());
  TProgress progress(command, folders.size(), common.quiet);
  // Runs in the worker. The company is built inside Guarded, so an unreadable folder becomes that
  // company's status. The report is encoded as text for the parent.
  auto workOn = [&](size_t i) {
    const std::string name = folders[i].string();
    return EncodeReport(Reported(name, name + ": ", common, text, [&](std::vector<std::string>& unflushed) {
      return work(CompanyOfFolder(folders[i]), unflushed);
    }));
  };
  // Called here for each finished worker. r.index puts each report in its folder's slot, whatever
  // order they come in.
  RunForked(folders.size(), workers, workOn, [&](const TWorkResult& r) {
    const std::string name = folders[r.index].string();
    // A worker that did not finish, or whose text does not decode, becomes an internal failure
    // that names its exit status.
    std::optional<TReport> report = r.finished ? DecodeReport(r.text) : std::nullopt;
    if (!report) {
      const std::string why = name + ": the worker ended without a result (status " + std::to_string(r.exitCode) + ")";
      report = ReportOf(CompanyResult(name, kExitInternal, why), common, text, name + ": ");
    }
    if (!report->message.empty() && !common.quiet && !common.json) {
      progress.Interrupt();
      std::cerr << "vexa " << command << ": " << report->message << std::endl;
    }
    reports[r.index] = std::move(*report);
    progress.Step();
  }, progress.Shown());
  return reports;
}

// The companies of a command: data files make one company worked on here,
// as does a single folder; more folders go to the worker pool.
std::vector<TReport> RunTargets(const std::string& command, const TTargets& t, const TCommon& common,
                                const TTextOf& text, const TCompanyWork& work) {
  // Files come first, since Targets has already refused files mixed with folders. The company is
  // named after the first file's folder.
  if (!t.files.empty()) {
    return {RunHere(command, t.files.front().parent_path().string(), common, text,
                    [&](std::vector<std::string>& unflushed) { return work(CompanyOfFiles(t.files), unflushed); })};
  }
  // A single folder also runs in this process, without forking.
  if (t.folders.size() == 1) {
    const fs::path& folder = t.folders.front();
    return {RunHere(command, folder.string(), common, text,
                    [&](std::vector<std::string>& unflushed) { return work(CompanyOfFolder(folder), unflushed); })};
  }
  return RunCompanies(command, t.folders, common, text, work);
}

// Makes the files the companies wrote without flushing durable.
void FlushWritten(const std::vector<TReport>& reports) {
  std::vector<std::string> paths;
  // All companies' paths go to SyncPaths at once. failed receives the path that could not be
  // synced, and errno is read right after for the reason.
  for (const TReport& r : reports) paths.insert(paths.end(), r.unflushed.begin(), r.unflushed.end());
  std::string failed;
  if (!SyncPaths(paths, failed)) {
    throw std::runtime_error(failed + ": cannot flush it to the disk: " + std::strerror(errno));
  }
}

// `text` with each of its lines indented by `by` spaces.
std::string Indented(const std::string& text, size_t by) {
  // Starts with the indent of the first line and adds one after each newline: "a\nb" indented by 2
  // gives "  a\n  b".
  std::string out(by, ' ');
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(by, ' ');
  }
  return out;
}

// Writes the results, the JSON document or each company's text, and gives
// the exit status of the whole run.
int Finish(const std::string& command, const std::vector<TReport>& reports, const TCommon& common) {
  int exitCode = kExitClean;
  // Folds every company's status into the worst, starting from clean.
  for (const TReport& r : reports) exitCode = WorseExit(exitCode, r.exitCode);
  if (common.json) {
    // As TJson's dump(2) of {"command", "exitCode", "companies": [...]}.
    std::string doc = "{\n  \"command\": " + TJson(command).dump() + ",\n  \"exitCode\": " +
                      std::to_string(exitCode) + ",\n  \"companies\": [";
    // Each company's dump(2) text is indented by 4, the depth of an element inside the companies
    // array at dump(2) nesting.
    for (size_t i = 0; i < reports.size(); ++i) doc += (i ? ",\n" : "\n") + Indented(reports[i].output, 4);
    // An empty list closes as "[]" on the same line.
    doc += reports.empty() ? "]\n}" : "\n  ]\n}";
    std::cout << doc << std::endl;
    return exitCode;
  }
  for (const TReport& r : reports) std::cout << r.output;
  if (reports.size() > 1 && !common.quiet) {
    size_t counts[4] = {0, 0, 0, 0};
    // Counts indexed by each status as WorseExit gives it against clean. Statuses 2 and 3 are
    // summed as failed.
    for (const TReport& r : reports) ++counts[WorseExit(0, r.exitCode)];
    std::cerr << "vexa " << command << ": " << reports.size() << " companies: " << counts[0] << " clean, "
              << counts[1] << " with errors, " << counts[2] + counts[3] << " failed" << std::endl;
  }
  return exitCode;
}

// ---- check ----

struct TCheckOptions {
  TCommon common;
  std::vector<std::string> tests, conditions;
  std::string output;
};

TJson CheckOne(const TCompany& company, const TCheckOptions& o, const fs::path& errorFile,
               std::vector<std::string>& unflushed) {
  TCheckSettings settings;
  for (const std::string& t : o.tests) settings.tests.push_back(t);
  settings.conditions = o.conditions;
  settings.errorFile = errorFile;
  TCheckOutcome outcome = CheckCompany(company, settings);
  // The error file is left for later only in deferred mode. Its folder is listed too, "." when the
  // path has none, so the new directory entry is synced as well.
  if (outcome.errorFileWritten && Durability() == TDurability::Deferred) {
    unflushed.push_back(errorFile.string());
    unflushed.push_back(errorFile.parent_path().empty() ? "." : errorFile.parent_path().string());
  }
  // Any error record makes the company's status 1.
  TJson result = CompanyResult(company.name, outcome.errors.empty() ? kExitClean : kExitErrorsFound);
  // An empty path, as for data files without -o, is written as JSON null.
  result["errorFile"] = errorFile.empty() ? TJson() : TJson(errorFile.string());
  TJson list = TJson::array();
  for (const TErrorRecord& r : outcome.errors) list.push_back(ErrorToJson(r));
  result["errors"] = std::move(list);
  return result;
}

int RunCheck(const TCheckOptions& o) {
  TTargets t = Targets(o.common);
  // With many folders each company would write the same -o path.
  if (!o.output.empty() && t.folders.size() > 1) {
    throw CLI::ValidationError("-o names one error file; with many companies each gets FOLDER/errors.xml");
  }
  // Error files can be made again: many companies' files are flushed to the
  // disk together at the end, not one by one (see TDurability).
  const bool many = t.folders.size() > 1;
  if (many) {
    SetDurability(TDurability::Deferred);
    // PrepareRelations runs in this process, before the workers start, with the files given by -t.
    PrepareRelations({o.tests.begin(), o.tests.end()});
  }
  auto text = [](const TJson& r, const std::string& prefix) {
    std::string lines;
    // Each line starts with "FOLDER: " when many companies run.
    for (const TJson& e : r.value("errors", TJson::array())) lines += prefix + ErrorLine(e) + "\n";
    return lines;
  };
  std::vector<TReport> reports =
      RunTargets("check", t, o.common, text, [&](const TCompany& company, std::vector<std::string>& unflushed) {
        fs::path errorFile = o.output;
        // A folder defaults to FOLDER/errors.xml. Data files without -o get an empty path.
        if (errorFile.empty() && t.files.empty()) errorFile = company.folder / "errors.xml";
        return CheckOne(company, o, errorFile, unflushed);
      });
  if (many) {
    // Restored before the final sync of every path the companies listed.
    SetDurability(TDurability::Each);
    FlushWritten(reports);
  }
  return Finish("check", reports, o.common);
}

// ---- calc ----

struct TCalcOptions {
  TCommon common;
  std::string templates;
};

int RunCalc(const TCalcOptions& o) {
  TTargets t = Targets(o.common);
  auto calcOne = [&](const TCompany& company, std::vector<std::string>&) {
    TJson result = CompanyResult(company.name, kExitClean);
    // The number of cells filled by formulas, printed by text below.
    result["formulas"] = CalculateCompany(company, o.templates);
    TJson forms = TJson::array();
    for (const TDataFileInfo& f : company.files) forms.push_back(f.form);
    result["forms"] = std::move(forms);
    return result;
  };
  auto text = [&](const TJson& r, const std::string& prefix) {
    // A company that failed prints nothing here; its message is printed separately.
    if (o.common.quiet || r.value("exitCode", 3) != kExitClean) return std::string();
    std::string forms;
    for (const TJson& f : r["forms"]) forms += (forms.empty() ? "" : ", ") + f.get<std::string>();
    return prefix + "calculated " + forms + " (" + std::to_string(r.value("formulas", 0)) + " cells by formulas)\n";
  };
  return Finish("calc", RunTargets("calc", t, o.common, text, calcOne), o.common);
}

// ---- transfer ----

struct TTransferOptions {
  TCommon common;
  std::string templates, sourceTemplates, from, fromPeriod, period, output;
};

TJson FilesJson(const std::vector<fs::path>& files) {
  TJson list = TJson::array();
  for (const fs::path& f : files) list.push_back(f.string());
  return list;
}

// The files of a result, one per line, unless quiet or failed.
std::string FilesText(const TJson& r, bool quiet) {
  std::string lines;
  if (quiet || r.value("exitCode", 3) != kExitClean) return lines;
  for (const TJson& f : r["files"]) lines += f.get<std::string>() + "\n";
  return lines;
}

int RunTransfer(const TTransferOptions& o) {
  TTargets t = Targets(o.common);
  // Data files are allowed; only several folders are refused.
  if (t.folders.size() > 1) throw CLI::ValidationError("transfer works on one company: give one folder");
  // Named after the folder, or after the folder of the first data file.
  const std::string name = t.files.empty() ? t.folders.front().string() : t.files.front().parent_path().string();
  auto text = [&](const TJson& r, const std::string&) { return FilesText(r, o.common.quiet); };
  TReport report = RunHere("transfer", name, o.common, text, [&](std::vector<std::string>&) {
    // Periods are checked inside the guarded work, so whatever the check raises becomes the
    // company's status.
    RequirePeriod("--from-period", o.fromPeriod);
    RequirePeriod("--period", o.period);
    TCompany company = t.files.empty() ? CompanyOfFolder(t.folders.front()) : CompanyOfFiles(t.files);
    TTransferSettings s{o.templates, o.sourceTemplates, o.from, o.fromPeriod, o.period, o.output};
    TTransferResult done = TransferCompany(company, s);
    if (!o.common.quiet && !o.common.json) {
      // Missing forms are only warnings: the status stays clean.
      for (const std::string& form : done.missing) {
        std::cerr << "vexa transfer: " << o.from << ": no data file of form " << form
                  << "; the form is left as it was" << std::endl;
      }
    }
    TJson r = CompanyResult(company.name, kExitClean);
    r["transferred"] = done.transferred;
    r["missing"] = done.missing;
    r["files"] = FilesJson(done.written);
    return r;
  });
  return Finish("transfer", {report}, o.common);
}

// ---- consolidate ----

struct TConsolidateOptions {
  TCommon common;
  std::string templates, period, output;
};

int RunConsolidate(const TConsolidateOptions& o) {
  TTargets t = Targets(o.common);
  // Folders only, and a list file may supply them.
  if (!t.files.empty()) throw CLI::ValidationError("consolidate sums company folders: give folders");
  auto text = [&](const TJson& r, const std::string&) { return FilesText(r, o.common.quiet); };
  // The consolidated report is named after the output folder.
  TReport report = RunHere("consolidate", o.output, o.common, text, [&](std::vector<std::string>&) {
    RequirePeriod("--period", o.period);
    std::vector<TCompany> companies;
    // This bar tracks loading the companies, before the sum.
    TProgress progress("consolidate", t.folders.size(), o.common.quiet);
    for (const fs::path& folder : t.folders) {
      companies.push_back(CompanyOfFolder(folder));
      progress.Step();
    }
    TJson r = CompanyResult(o.output, kExitClean);
    r["companies"] = t.folders.size();
    r["files"] = FilesJson(ConsolidateCompanies(companies, o.templates, o.period, o.output));
    return r;
  });
  return Finish("consolidate", {report}, o.common);
}

// ---- the parser ----

constexpr const char* kCheckHelp =
    "Runs relations files over a company's forms, writes the error file and\n"
    "prints the errors. The form ids are taken from the data files.\n";
constexpr const char* kCheckExamples =
    "Examples:\n"
    "  vexa check -t otchet.rel -o errors.xml alfa/F1.vrk alfa/F2.vrk alfa/F3.vrk\n"
    "  vexa check -t otchet.rel -c kvartal --json alfa\n"
    "  vexa check -t otchet.rel -j 8 companies/*        (writes each FOLDER/errors.xml)\n"
    "  vexa check -t otchet.rel -l companies.txt -q\n";
constexpr const char* kCalcExamples =
    "Examples:\n"
    "  vexa calc -T forms alfa\n"
    "  vexa calc -T forms -j 8 -l companies.txt\n";
constexpr const char* kTransferExamples =
    "Example: carry the year report's values into the quarter's copy\n"
    "  vexa transfer -T forms --from alfa/2025-12-31 --from-period 31.12.2025 \\\n"
    "                --period 31.03.2026 -o out/alfa alfa/2026-03-31\n";
constexpr const char* kConsolidateExamples =
    "Example:\n"
    "  vexa consolidate -T forms --period 31.03.2026 -o svod alfa beta\n";

std::string Footer(const char* examples) { return std::string("\n") + examples + "\n" + kExitCodes; }

}  // namespace

bool IsBatchCommand(std::string_view name) {
  // RunBatchCommand relies on this test: it treats any name other than the first three as
  // consolidate.
  return name == "check" || name == "calc" || name == "transfer" || name == "consolidate";
}

const char* BatchUsage() {
  return "  check -t TESTS [-t TESTS]... [-o ERRORS.xml] [--json] DATA...\n"
         "                 run relations over a company's forms (folders: many\n"
         "                 companies at once) and write the error file\n"
         "  calc -T TEMPLATES DATA...\n"
         "                 calculate the forms from their templates' formulas\n"
         "  transfer -T TEMPLATES --from FOLDER --from-period P --period P DATA...\n"
         "                 carry a previous period's values in through the markers\n"
         "  consolidate -T TEMPLATES --period P -o FOLDER COMPANY...\n"
         "                 sum many companies' forms into one report by the markers\n"
         "                 ('vexa COMMAND --help' tells more; exit status 0 clean,\n"
         "                 1 relations found errors, 2 bad usage or input, 3 failure)\n"
         "                 e.g. vexa check -t otchet.rel -c kvartal -l companies.txt\n"
         "                      vexa calc -T forms alfa beta\n";
}

int RunBatchCommand(int argc, char** argv) {
  // argv[1] must be a name IsBatchCommand accepts; anything else is parsed as consolidate.
  const std::string command = argv[1];
  CLI::App app;
  app.name("vexa " + command);
  app.set_help_flag("-h,--help", "show this help and exit");
  // All four option sets live in this frame, so the chosen run lambda can capture them by
  // reference until it is called below.
  TCheckOptions check;
  TCalcOptions calc;
  TTransferOptions transfer;
  TConsolidateOptions consolidate;
  std::function<int()> run;
  if (command == "check") {
    app.description(kCheckHelp);
    app.add_option("-t,--tests", check.tests, "a relations file (repeat for more)")
        ->type_name("TESTS")
        ->required()
        ->allow_extra_args(false);
    app.add_option("-o,--output", check.output, "the error file (one company)")->type_name("ERRORS.xml");
    app.add_flag("--json", check.common.json, "print the results as JSON");
    app.add_option("-c,--condition", check.conditions, "enable a condition of #WHEN (repeat for more)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    AddCompanyOptions(app, check.common, true);
    app.footer(Footer(kCheckExamples));
    run = [&] { return RunCheck(check); };
  } else if (command == "calc") {
    app.description("Calculates a company's forms from the formulas of their templates and saves them.\n");
    app.add_option("-T,--templates", calc.templates, "the folder of the templates FORM.vrk")
        ->type_name("TEMPLATES")
        ->required()->check(CLI::ExistingDirectory);
    app.add_flag("--json", calc.common.json, "print the results as JSON");
    AddCompanyOptions(app, calc.common, true);
    app.footer(Footer(kCalcExamples));
    run = [&] { return RunCalc(calc); };
  } else if (command == "transfer") {
    app.description("Carries a previous period's values into a company's forms through the templates' markers.\n");
    app.add_option("-T,--templates", transfer.templates, "the folder of the templates FORM.vrk")
        ->type_name("TEMPLATES")
        ->required()->check(CLI::ExistingDirectory);
    app.add_option("--source-templates", transfer.sourceTemplates, "the previous period's templates (default -T)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--from", transfer.from, "the previous period's data folder")->required();
    app.add_option("--from-period", transfer.fromPeriod, "the previous period, DD.MM.YYYY")->required();
    app.add_option("--period", transfer.period, "the company's period, DD.MM.YYYY")->required();
    app.add_option("-o,--output", transfer.output, "write the results here instead of in place");
    app.add_flag("--json", transfer.common.json, "print the results as JSON");
    AddCompanyOptions(app, transfer.common, false);
    app.footer(Footer(kTransferExamples));
    run = [&] { return RunTransfer(transfer); };
  } else {
    app.description("Sums many companies' forms into one report by the templates' markers.\n");
    app.add_option("-T,--templates", consolidate.templates, "the folder of the templates FORM.vrk")
        ->type_name("TEMPLATES")
        ->required()->check(CLI::ExistingDirectory);
    app.add_option("--period", consolidate.period, "the report's period, DD.MM.YYYY")->required();
    app.add_option("-o,--output", consolidate.output, "the folder of the consolidated forms")->required();
    app.add_flag("--json", consolidate.common.json, "print the results as JSON");
    AddCompanyOptions(app, consolidate.common, false);
    // Added here because AddCompanyOptions with many false leaves --list out.
    app.add_option("-l,--list", consolidate.common.list, "a file naming company folders, one per line")
        ->check(CLI::ExistingFile);
    app.footer(Footer(kConsolidateExamples));
    run = [&] { return RunConsolidate(consolidate); };
  }
  try {
    // The command word is dropped, so CLI11 sees only the options. run is called inside the same
    // try, so its CLI::ValidationError, a kind of CLI::ParseError, is reported as bad usage.
    app.parse(argc - 1, argv + 1);
    return run();
  } catch (const CLI::CallForHelp&) {
    // parse raises CallForHelp for -h. The help printed includes the footer with examples and exit
    // codes.
    std::cout << app.help();
    return kExitClean;
  } catch (const CLI::ParseError& e) {
    std::cerr << "vexa " << command << ": " << e.what() << "\nTry 'vexa " << command << " --help'." << std::endl;
    return kExitBadInput;
  } catch (const EBatchInput& e) {
    std::cerr << "vexa " << command << ": " << e.what() << std::endl;
    return kExitBadInput;
  } catch (const std::exception& e) {
    // Errors that escape the per-company guard, such as a failed flush, count as internal.
    std::cerr << "vexa " << command << ": internal failure: " << e.what() << std::endl;
    return kExitInternal;
  }
}

}  // namespace vexa::batch
