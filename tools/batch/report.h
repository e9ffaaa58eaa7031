#pragma once
// What the batch commands report: one JSON object per company (the same
// object a worker process hands to the parent), and the text people read.
//
// A company's object: "company" (its folder or files), "status" ("clean",
// "errors", "bad input", "failed"), "exitCode" (0, 1, 2, 3), "message"
// (why it failed, naming the file), and per command "errors" and
// "errorFile" (check), "formulas" (calc), "files" (transfer, consolidate).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relations/rel_error_file.h"

namespace vexa::batch {

using TJson = nlohmann::ordered_json;

inline constexpr int kExitClean = 0;
inline constexpr int kExitErrorsFound = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitInternal = 3;

TJson ErrorToJson(const TErrorRecord& record);

// A company's object with its status set from `exitCode`.
TJson CompanyResult(const std::string& company, int exitCode, const std::string& message = {});

// "3.2  F3, фрагмент 3, стр. 1, гр. 2: text" of an error object.
std::string ErrorLine(const TJson& error);

// The worst exit code: internal failure before bad input before errors found.
int WorseExit(int a, int b);

// What the command keeps of a company once it is worked on, rendered where
// it was worked on (a worker hands it over as it is): the status, the
// message for standard error, what goes to standard output (text lines or
// the company's JSON object) and the files written but not yet flushed to
// the disk.
struct TReport {
  int exitCode = kExitInternal;
  std::string message;
  std::string output;
  std::vector<std::string> unflushed;
};

// A report as bytes and back; Decode gives nullopt for bytes Encode did not make.
std::string EncodeReport(const TReport& report);
std::optional<TReport> DecodeReport(std::string_view bytes);

}  // namespace vexa::batch
