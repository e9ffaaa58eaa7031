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
  unsigned jobs = 0;
};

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
    std::error_code ec;
    (fs::is_directory(item, ec) ? t.folders : t.files).push_back(item);
  }
  if (!common.list.empty()) {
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
  TProgress(const std::string& command, size_t total, bool quiet)
      : command_(command), total_(total), shown_(!quiet && total > 1 && isatty(STDERR_FILENO)) {}
  void Step() {
    if (!shown_) return;
    ++done_;
    const size_t width = 30, filled = done_ * width / total_;
    std::fprintf(stderr, "\rvexa %s: [%s%s] %zu/%zu", command_.c_str(), std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), done_, total_);
    if (done_ == total_) std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  void Interrupt() {  // a message is about to be written: start it on a line of its own
    if (shown_ && done_ > 0 && done_ < total_) std::fputc('\n', stderr);
  }

 private:
  std::string command_;
  size_t total_, done_ = 0;
  bool shown_;
};

// A single company in this process; its message goes to standard error.
TJson RunHere(const std::string& command, const std::string& name, const std::function<TJson()>& work) {
  TJson result = Guarded(name, work);
  if (!result.value("message", "").empty()) {
    std::cerr << "vexa " << command << ": " << result.value("message", "") << std::endl;
  }
  return result;
}

// Many companies in worker processes (see pool.h), each company's result
// coming back as one JSON line.
std::vector<TJson> RunCompanies(const std::string& command, const std::vector<fs::path>& folders,
                                const TCommon& common, const std::function<TJson(const TCompany&)>& work) {
  const unsigned workers = common.jobs ? common.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::vector<TJson> results(folders.size());
  TProgress progress(command, folders.size(), common.quiet);
  auto workOn = [&](size_t i) {
    const fs::path& folder = folders[i];
    return Guarded(folder.string(), [&] { return work(CompanyOfFolder(folder)); }).dump();
  };
  RunForked(folders.size(), workers, workOn, [&](const TWorkResult& r) {
    const std::string name = folders[r.index].string();
    TJson result = r.finished ? TJson::parse(r.text, nullptr, false) : TJson();
    if (!result.is_object()) {
      result = CompanyResult(name, kExitInternal,
                             name + ": the worker ended without a result (status " + std::to_string(r.exitCode) + ")");
    }
    if (!result.value("message", "").empty() && !common.quiet && !common.json) {
      progress.Interrupt();
      std::cerr << "vexa " << command << ": " << result.value("message", "") << std::endl;
    }
    results[r.index] = std::move(result);
    progress.Step();
  });
  return results;
}

// The companies of a command: data files make one company worked on here,
// as does a single folder; more folders go to the worker pool.
std::vector<TJson> RunTargets(const std::string& command, const TTargets& t, const TCommon& common,
                              const std::function<TJson(const TCompany&)>& work) {
  std::vector<TJson> results;
  if (!t.files.empty()) {
    results.push_back(RunHere(command, t.files.front().parent_path().string(),
                              [&] { return work(CompanyOfFiles(t.files)); }));
  } else if (t.folders.size() == 1) {
    const fs::path& folder = t.folders.front();
    results.push_back(RunHere(command, folder.string(), [&] { return work(CompanyOfFolder(folder)); }));
  } else {
    results = RunCompanies(command, t.folders, common, work);
  }
  return results;
}

// Makes the error files of a run with deferred flushes durable, with their
// folders.
void SyncErrorFiles(const std::vector<fs::path>& folders) {
  std::vector<std::string> paths;
  for (const fs::path& folder : folders) {
    const fs::path file = folder / "errors.xml";
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;  // a company that failed wrote none
    paths.push_back(file.string());
    paths.push_back(folder.string());
  }
  std::string failed;
  if (!SyncPaths(paths, failed)) {
    throw std::runtime_error(failed + ": cannot flush it to the disk: " + std::strerror(errno));
  }
}

// Writes the results: the JSON document, or the text `line` gives each
// company, and the exit status of the whole run.
int Finish(const std::string& command, const std::vector<TJson>& results, const TCommon& common,
           const std::function<void(const TJson&, const std::string& prefix)>& text) {
  int exitCode = kExitClean;
  for (const TJson& r : results) exitCode = WorseExit(exitCode, r.value("exitCode", kExitInternal));
  if (common.json) {
    TJson doc = {{"command", command}, {"exitCode", exitCode}, {"companies", results}};
    std::cout << doc.dump(2) << std::endl;
    return exitCode;
  }
  const bool many = results.size() > 1;
  for (const TJson& r : results) text(r, many ? r.value("company", "") + ": " : std::string());
  if (many && !common.quiet) {
    size_t counts[4] = {0, 0, 0, 0};
    for (const TJson& r : results) ++counts[WorseExit(0, r.value("exitCode", kExitInternal))];
    std::cerr << "vexa " << command << ": " << results.size() << " companies: " << counts[0] << " clean, "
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

TJson CheckOne(const TCompany& company, const TCheckOptions& o, const fs::path& errorFile) {
  TCheckSettings settings;
  for (const std::string& t : o.tests) settings.tests.push_back(t);
  settings.conditions = o.conditions;
  settings.errorFile = errorFile;
  std::vector<TErrorRecord> errors = CheckCompany(company, settings);
  TJson result = CompanyResult(company.name, errors.empty() ? kExitClean : kExitErrorsFound);
  result["errorFile"] = errorFile.empty() ? TJson() : TJson(errorFile.string());
  TJson list = TJson::array();
  for (const TErrorRecord& r : errors) list.push_back(ErrorToJson(r));
  result["errors"] = std::move(list);
  return result;
}

int RunCheck(const TCheckOptions& o) {
  TTargets t = Targets(o.common);
  if (!o.output.empty() && t.folders.size() > 1) {
    throw CLI::ValidationError("-o names one error file; with many companies each gets FOLDER/errors.xml");
  }
  // Error files can be made again: many companies' files are flushed to the
  // disk together at the end, not one by one (see TDurability).
  const bool many = t.folders.size() > 1;
  if (many) SetDurability(TDurability::Deferred);
  std::vector<TJson> results = RunTargets("check", t, o.common, [&](const TCompany& company) {
    fs::path errorFile = o.output;
    if (errorFile.empty() && t.files.empty()) errorFile = company.folder / "errors.xml";
    return CheckOne(company, o, errorFile);
  });
  if (many) {
    SetDurability(TDurability::Each);
    SyncErrorFiles(t.folders);
  }
  return Finish("check", results, o.common, [](const TJson& r, const std::string& prefix) {
    for (const TJson& e : r.value("errors", TJson::array())) std::cout << prefix << ErrorLine(e) << "\n";
  });
}

// ---- calc ----

struct TCalcOptions {
  TCommon common;
  std::string templates;
};

int RunCalc(const TCalcOptions& o) {
  TTargets t = Targets(o.common);
  auto calcOne = [&](const TCompany& company) {
    TJson result = CompanyResult(company.name, kExitClean);
    result["formulas"] = CalculateCompany(company, o.templates);
    TJson forms = TJson::array();
    for (const TDataFileInfo& f : company.files) forms.push_back(f.form);
    result["forms"] = std::move(forms);
    return result;
  };
  std::vector<TJson> results = RunTargets("calc", t, o.common, calcOne);
  return Finish("calc", results, o.common, [&](const TJson& r, const std::string& prefix) {
    if (o.common.quiet || r.value("exitCode", 3) != kExitClean) return;
    std::string forms;
    for (const TJson& f : r["forms"]) forms += (forms.empty() ? "" : ", ") + f.get<std::string>();
    std::cout << prefix << "calculated " << forms << " (" << r.value("formulas", 0) << " cells by formulas)\n";
  });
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

int RunTransfer(const TTransferOptions& o) {
  TTargets t = Targets(o.common);
  if (t.folders.size() > 1) throw CLI::ValidationError("transfer works on one company: give one folder");
  const std::string name = t.files.empty() ? t.folders.front().string() : t.files.front().parent_path().string();
  TJson result = RunHere("transfer", name, [&] {
    RequirePeriod("--from-period", o.fromPeriod);
    RequirePeriod("--period", o.period);
    TCompany company = t.files.empty() ? CompanyOfFolder(t.folders.front()) : CompanyOfFiles(t.files);
    TTransferSettings s{o.templates, o.sourceTemplates, o.from, o.fromPeriod, o.period, o.output};
    TTransferResult done = TransferCompany(company, s);
    TJson r = CompanyResult(company.name, kExitClean);
    r["transferred"] = done.transferred;
    r["missing"] = done.missing;
    r["files"] = FilesJson(done.written);
    return r;
  });
  return Finish("transfer", {result}, o.common, [&](const TJson& r, const std::string&) {
    if (o.common.quiet || r.value("exitCode", 3) != kExitClean) return;
    for (const TJson& f : r["missing"]) {
      std::cerr << "vexa transfer: " << o.from << ": no data file of form " << f.get<std::string>()
                << "; the form is left as it was" << std::endl;
    }
    for (const TJson& f : r["files"]) std::cout << f.get<std::string>() << "\n";
  });
}

// ---- consolidate ----

struct TConsolidateOptions {
  TCommon common;
  std::string templates, period, output;
};

int RunConsolidate(const TConsolidateOptions& o) {
  TTargets t = Targets(o.common);
  if (!t.files.empty()) throw CLI::ValidationError("consolidate sums company folders: give folders");
  TJson result = RunHere("consolidate", o.output, [&] {
    RequirePeriod("--period", o.period);
    std::vector<TCompany> companies;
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
  return Finish("consolidate", {result}, o.common, [&](const TJson& r, const std::string&) {
    if (o.common.quiet || r.value("exitCode", 3) != kExitClean) return;
    for (const TJson& f : r["files"]) std::cout << f.get<std::string>() << "\n";
  });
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
  const std::string command = argv[1];
  CLI::App app;
  app.name("vexa " + command);
  app.set_help_flag("-h,--help", "show this help and exit");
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
    app.add_option("-l,--list", consolidate.common.list, "a file naming company folders, one per line")
        ->check(CLI::ExistingFile);
    app.footer(Footer(kConsolidateExamples));
    run = [&] { return RunConsolidate(consolidate); };
  }
  try {
    app.parse(argc - 1, argv + 1);
    return run();
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitClean;
  } catch (const CLI::ParseError& e) {
    std::cerr << "vexa " << command << ": " << e.what() << "\nTry 'vexa " << command << " --help'." << std::endl;
    return kExitBadInput;
  } catch (const EBatchInput& e) {
    std::cerr << "vexa " << command << ": " << e.what() << std::endl;
    return kExitBadInput;
  } catch (const std::exception& e) {
    std::cerr << "vexa " << command << ": internal failure: " << e.what() << std::endl;
    return kExitInternal;
  }
}

}  // namespace vexa::batch
