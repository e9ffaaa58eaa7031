/*
 * Runs outside spreadsheet readers as child processes and parses what they print. RunProgram
 * forks, sends the child's output to temporary files, kills it at a deadline and returns its
 * status and output. TXlrdDump runs the xlrd script and splits its dump into tab-separated lines,
 * indexing "cell" and "fmt" lines by "sheet/row/col". SsconvertSheets has ssconvert write one CSV
 * file per sheet and parses each with ReadCsv. FormatField and JsonString help tests pick fields
 * and build expected values.
 */
#include "printing/excel/excel_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "base/testing/test_files.h"
#include "base/work_folders.h"
#include "base/testing/test_locations.h"

namespace vexa::testing {
namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool StartsWith(const std::vector<std::string>& line, const std::vector<std::string>& key) {
  // The line needs at least one field beyond the key, so a line that equals the key does not
  // match.
  if (line.size() <= key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (line[i] != key[i]) return false;
  }
  return true;
}

}  // namespace

TRun RunProgram(const std::vector<std::string>& argv, int seconds) {
  static int counter = 0;
  const std::string base = TempFolder() + "excel-run-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  const std::string outPath = base + ".out", errPath = base + ".err";
  TRun run;
  pid_t pid = ::fork();
  // When fork fails, the result keeps status -1 and empty output.
  if (pid < 0) return run;
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    // Exit codes 126 (redirection failed) and 127 (exec failed) tell setup failures apart in the
    // returned status.
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setpgid(0, 0);
    // The readers format numbers by the locale; the tests compare them as
    // written with ".".
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (true) {
    // WNOHANG with a 20 ms poll lets the loop watch the deadline instead of blocking in waitpid.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // The child made itself a process-group leader, so kill(-pid) also reaches any processes it
    // started.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      run.err = "timed out after " + std::to_string(seconds) + " s\n";
      break;
    }
    ::poll(nullptr, 0, 20);
  }
  // A child ended by a signal, the timeout included, leaves status at -1.
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadFileIfAny(outPath);
  run.err += ReadFileIfAny(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return run;
}

TXlrdDump::TXlrdDump(const std::vector<std::string>& files) {
  std::vector<std::string> argv = {"/usr/bin/python3", vexa::testing::TestDataDir() + "/excel/read_xls.py"};
  argv.insert(argv.end(), files.begin(), files.end());
  TRun run = RunProgram(argv);
  // Any output on standard error fails the test, even when the status is 0.
  if (run.status != 0 || !run.err.empty()) ADD_FAILURE() << "xlrd: status " << run.status << "\n" << run.err << run.out;
  std::istringstream in(run.out);
  std::string line;
  while (std::getline(in, line)) {
    lines_.push_back(SplitTabs(line));
    const auto& f = lines_.back();
    // A six-field line "cell 0 2 1 K V" is stored under "0/2/1" as "K V". A five-field "fmt" line
    // keeps its last field under the same kind of key.
    if (f.size() == 6 && f[0] == "cell") cells_[f[1] + "/" + f[2] + "/" + f[3]] = f[4] + " " + f[5];
    if (f.size() == 5 && f[0] == "fmt") formats_[f[1] + "/" + f[2] + "/" + f[3]] = f[4];
  }
}

std::string TXlrdDump::Value(const std::vector<std::string>& key) const {
  for (const auto& line : lines_) {
    if (!StartsWith(line, key)) continue;
    std::string rest;
    // The rest is joined by single blanks: key {"a"} on line {"a","b","c"} gives "b c".
    for (size_t i = key.size(); i < line.size(); ++i) rest += (rest.empty() ? "" : " ") + line[i];
    return rest;
  }
  return "<none>";
}

std::vector<std::vector<std::string>> TXlrdDump::All(const std::string& kind) const {
  std::vector<std::vector<std::string>> result;
  for (const auto& line : lines_) {
    if (!line.empty() && line[0] == kind) result.push_back(line);
  }
  return result;
}

std::vector<std::string> TXlrdDump::Problems() const {
  std::vector<std::string> result;
  for (const auto& line : lines_) {
    if (!line.empty() && (line[0] == "warning" || line[0] == "error")) {
      std::string joined;
      // Every field is followed by a blank, so each joined text ends in one.
      for (const std::string& f : line) joined += f + " ";
      result.push_back(joined);
    }
  }
  return result;
}

std::string TXlrdDump::Cell(int sheet, int row, int col) const {
  auto it = cells_.find(std::to_string(sheet) + "/" + std::to_string(row) + "/" + std::to_string(col));
  return it == cells_.end() ? "<none>" : it->second;
}

std::string TXlrdDump::Format(int sheet, int row, int col) const {
  auto it = formats_.find(std::to_string(sheet) + "/" + std::to_string(row) + "/" + std::to_string(col));
  return it == formats_.end() ? "<none>" : it->second;
}

std::string FormatField(const std::string& fmtLine, const std::string& name) {
  const std::string key = name + "=";
  size_t at = 0;
  while ((at = fmtLine.find(key, at)) != std::string::npos) {
    // A match counts only at the line start or after a blank, so a key inside a longer field name
    // is skipped.
    if (at == 0 || fmtLine[at - 1] == ' ') {
      size_t end = fmtLine.find(' ', at);
      // Font names are JSON strings and may hold blanks: take up to the
      // closing quote's field.
      if (name == "font") end = std::string::npos;
      // For "fmt=0 fill=3" and name "fmt": at is 0, end is 5, so substr(4, 1) gives "0". For
      // "fill" no blank follows, so the value runs to the end.
      return fmtLine.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    }
    // Moving past the key guarantees progress when a match is rejected.
    at += key.size();
  }
  return "<none>";
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  const std::string text = ReadFile(path);
  // The result starts with one empty row for the first fields to go into.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is a literal one. A single quote ends the quoting but not
      // the field, so later characters still join it.
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = any = true;
    } else if (ch == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (ch == '\n' || ch == '\r') {
      // CRLF counts as one line end; a lone CR also ends the row.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field += ch;
      any = true;
    }
  }
  // A last line without a newline is kept. After a final newline, the empty row opened for it is
  // dropped, and an empty file gives no rows.
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  (void)any;
  return rows;
}

std::vector<std::vector<std::vector<std::string>>> SsconvertSheets(const std::string& file, const std::string& folder,
                                                                   std::string& err) {
  namespace fs = std::filesystem;
  // ssconvert replaces %n with the sheet number, so with -S each sheet goes to its own file:
  // NAME.sheet0.csv, NAME.sheet1.csv and so on.
  const std::string stem = folder + "/" + fs::path(file).filename().string() + ".sheet";
  TRun run = RunProgram({"ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", file, stem + "%n.csv"});
  err = run.err;
  if (run.status != 0) err += "ssconvert status " + std::to_string(run.status);
  std::vector<std::vector<std::vector<std::string>>> sheets;
  // Sheets are read while consecutively numbered files exist. A failed run still returns whatever
  // files it left.
  for (int n = 0; fs::exists(stem + std::to_string(n) + ".csv"); ++n) sheets.push_back(ReadCsv(stem + std::to_string(n) + ".csv"));
  return sheets;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char ch : utf8) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  return out + "\"";
}

}  // namespace vexa::testing
