#pragma once
// The per-company steps of the batch commands, on the Qt-free core. Each
// call works on its own core objects, so companies never share loaded data.
//
// Failures: EBatchInput for input the user must fix (a missing template, a
// data file named after another form); the core's own exceptions (a tests
// file with a syntax error, a file that cannot be written) pass through.

#include <filesystem>
#include <string>
#include <vector>

#include "relations/rel_error_file.h"
#include "tools/batch/company.h"

namespace vexa::batch {

struct TCheckSettings {
  std::vector<std::filesystem::path> tests;  // relations files
  std::vector<std::string> conditions;       // enabled for #WHEN
  std::filesystem::path errorFile;           // empty: none is written
};

struct TCheckOutcome {
  std::vector<TErrorRecord> errors;  // in the order the error file lists them
  bool errorFileWritten = false;     // false: none asked for, or it already held the same text
};

// Parses the relations files once for every company checked afterwards in
// this process and in the workers it starts. A file that cannot be read or
// parsed is left to each company's check, which reports it.
void PrepareRelations(const std::vector<std::filesystem::path>& tests);

// Runs the relations over the company's forms. An error file that already
// holds exactly the new text is left as it is.
TCheckOutcome CheckCompany(const TCompany& company, const TCheckSettings& settings);

// Calculates every form of the company from the formulas of the templates
// `templates`/FORM.vrk and saves the forms in place. The data files must be
// named FORM.vrk after the form they hold (that is where the formulas look
// for a form they read). Returns the number of cells computed by formulas.
int CalculateCompany(const TCompany& company, const std::filesystem::path& templates);

struct TTransferSettings {
  std::filesystem::path templates;        // templates of the company's forms
  std::filesystem::path sourceTemplates;  // of the source period; empty: the same
  std::filesystem::path source;           // the previous period's data folder
  std::string sourcePeriod, period;       // DD.MM.YYYY
  std::filesystem::path output;           // empty: the company's files in place
};

// Carries the source period's values into each form of the company through
// the template markers. Forms the source folder lacks are left as they are
// and named in the result.
struct TTransferResult {
  std::vector<std::string> transferred, missing;
  std::vector<std::filesystem::path> written;
};
TTransferResult TransferCompany(const TCompany& company, const TTransferSettings& settings);

// Sums every company's forms by the markers of `templates`/FORM.vrk into
// `output`/FORM.vrk, companies in the order given. Returns the files written.
std::vector<std::filesystem::path> ConsolidateCompanies(const std::vector<TCompany>& companies,
                                                        const std::filesystem::path& templates,
                                                        const std::string& period,
                                                        const std::filesystem::path& output);

// DD.MM.YYYY with a real date; raises EBatchInput naming `option` otherwise.
void RequirePeriod(const std::string& option, const std::string& period);

}  // namespace vexa::batch
