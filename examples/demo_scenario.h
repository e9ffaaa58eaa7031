#pragma once
// The demo's headless scenario through the core: for each company, last
// year's values are carried into the quarter's data, the templates' formulas
// are calculated and the relations write the error file; then both companies
// are consolidated into one report and that is calculated too.
//
// Failures: a missing example file or an unwritable output folder raises
// std::runtime_error (or the core's own exception) with the user's message.

#include <filesystem>
#include <string>
#include <vector>

#include "relations/rel_error_file.h"

namespace vexa::demo {

inline constexpr const char* kForms[] = {"F1", "F2", "F3"};
inline constexpr const char* kLastPeriod = "31.12.2025";
inline constexpr const char* kPeriod = "31.03.2026";

struct TCompany {
  std::string id;    // folder name under data/
  std::string name;  // what the user reads
};
const std::vector<TCompany>& Companies();

// Loads the three forms of a folder, calculates the formulas of the
// templates in `examples`/forms and writes the forms back. Returns the number
// of cells computed by formulas (a formula of a clone set counts once per
// clone).
int CalculateFolder(const std::filesystem::path& examples, const std::filesystem::path& folder);

// Runs the relations over the three forms of a folder; `quarter` enables the
// condition "kvartal". An empty `errorFile` writes no file.
std::vector<TErrorRecord> RunRelations(const std::filesystem::path& examples, const std::filesystem::path& folder,
                                       bool quarter, const std::string& errorFile);

struct TCompanyResult {
  TCompany company;
  int formulas = 0;  // cells computed by formulas
  std::vector<TErrorRecord> errors;
};

struct TDemoResult {
  std::vector<TCompanyResult> companies;
  std::filesystem::path output;
  std::vector<std::filesystem::path> files;  // every file written, in order
};

// The whole scenario. `output` must be new, empty or a folder an earlier run
// made (it carries the file ".vexa-demo"); the earlier results are replaced.
TDemoResult RunDemo(const std::filesystem::path& examples, const std::filesystem::path& output);

// The summary the user reads (UTF-8, Russian).
std::string Summary(const TDemoResult& result);

}  // namespace vexa::demo
