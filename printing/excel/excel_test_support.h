#pragma once
// What independent spreadsheet readers see in the files the tests write:
// xlrd (through testdata/excel/read_xls.py), Gnumeric's ssconvert and
// LibreOffice, each run as a separate program.

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexa::testing {

struct TRun {
  int status = -1;
  std::string out, err;
};

// Runs an argument vector (no shell) with its output collected; `seconds`
// bounds the run (the child is killed after it).
TRun RunProgram(const std::vector<std::string>& argv, int seconds = 120);

// xlrd's reading of one or more .xls files: the dump's lines, each split at
// tabs. Fails the calling test (ADD_FAILURE) when xlrd cannot run.
class TXlrdDump {
 public:
  explicit TXlrdDump(const std::vector<std::string>& files);
  const std::vector<std::vector<std::string>>& Lines() const { return lines_; }
  // The fields after `key` (joined by blanks) of the first line whose
  // leading fields are `key`; "<none>" when no line has them.
  std::string Value(const std::vector<std::string>& key) const;
  // Every line of a kind.
  std::vector<std::vector<std::string>> All(const std::string& kind) const;
  // Lines of kind "warning" and "error".
  std::vector<std::string> Problems() const;
  // The text or number shown at (sheet, row, col): "KIND VALUE(json)".
  std::string Cell(int sheet, int row, int col) const;
  std::string Format(int sheet, int row, int col) const;

 private:
  std::vector<std::vector<std::string>> lines_;
  std::unordered_map<std::string, std::string> cells_, formats_;  // by "sheet/row/col"
};

// A field of a "fmt" line ("fmt=", "fill=", "font=", ...): its value.
std::string FormatField(const std::string& fmtLine, const std::string& name);

// A CSV file (comma-separated, double quotes, newlines inside quotes) as
// rows of fields.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path);

// ssconvert's reading of a workbook: every sheet as CSV rows, in sheet
// order. `err` receives what it wrote to standard error.
std::vector<std::vector<std::vector<std::string>>> SsconvertSheets(const std::string& file, const std::string& folder,
                                                                   std::string& err);

// JSON text of a string as the dump prints it (for comparisons).
std::string JsonString(const std::string& utf8);

}  // namespace vexa::testing
