/*
 * Builds the JSON objects and text lines the batch commands print, and ranks exit codes. It also
 * turns a TReport into bytes and back so a worker can hand its result to the parent. EncodeReport
 * writes the exit code, message and output, then one field per unflushed file, each as
 * "SIZE:BYTES". DecodeReport reads the fields back in that same order.
 */
#include "tools/batch/report.h"

#include <charconv>

#include "relations/rel_value.h"

namespace vexa::batch {

TJson ErrorToJson(const TErrorRecord& r) {
  TJson params = TJson::object();
  // Each parameter becomes a key of one object; a name given twice keeps the value seen last.
  for (const auto& [name, value] : r.params) params[name] = value;
  TJson error = {{"no", r.no},       {"kind", r.kind},   {"form", r.form},   {"caption", r.caption},
                 {"cloneset", r.cloneset}, {"clone", r.clone}, {"table", r.table}, {"line", r.line},
                 {"col", r.col},     {"rank", r.rank},   {"text", r.text},   {"diff", FormatFixedGeneral(r.diff)},
                 {"diffText", r.diffText}, {"params", params}, {"values", r.vals}};
  // "multy" is written only when non-zero, so an object without the key means zero.
  if (r.multy != 0) error["multy"] = r.multy;
  return error;
}

TJson CompanyResult(const std::string& company, int exitCode, const std::string& message) {
  static const char* const kStatus[] = {"clean", "errors", "bad input", "failed"};
  TJson result = {{"company", company},
                  {"status", kStatus[exitCode >= 0 && exitCode <= 3 ? exitCode : 3]},
                  {"exitCode", exitCode}};
  if (!message.empty()) result["message"] = message;
  return result;
}

std::string ErrorLine(const TJson& e) {
  std::string where = e.value("form", "");
  // A missing key reads as its default, and a line or column of 0 is left out, so 0 stands for
  // "not known".
  if (!e.value("cloneset", "").empty()) where += ", фрагмент " + std::to_string(e.value("clone", 0));
  if (int line = e.value("line", 0)) where += ", стр. " + std::to_string(line);
  if (int col = e.value("col", 0)) where += ", гр. " + std::to_string(col);
  return e.value("no", "") + "  " + where + ": " + e.value("text", "");
}

namespace {

// Fields as "SIZE:BYTES", so any bytes may be in them.
void PutField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

// Reads a decimal size, a colon and that many bytes, and advances `in` past them: "5:hello3:abc"
// gives "hello" and leaves "3:abc". It returns false when the digits or the colon are missing, or
// when fewer bytes remain than the size says.
bool TakeField(std::string_view& in, std::string_view& field) {
  size_t size = 0;
  const auto [colon, ec] = std::from_chars(in.data(), in.data() + in.size(), size);
  if (ec != std::errc() || colon == in.data() + in.size() || *colon != ':') return false;
  in.remove_prefix(static_cast<size_t>(colon - in.data()) + 1);
  if (in.size() < size) return false;
  field = in.substr(0, size);
  in.remove_prefix(size);
  return true;
}

}  // namespace

std::string EncodeReport(const TReport& report) {
  std::string out;
  PutField(out, std::to_string(report.exitCode));
  PutField(out, report.message);
  PutField(out, report.output);
  for (const std::string& file : report.unflushed) PutField(out, file);
  return out;
}

std::optional<TReport> DecodeReport(std::string_view in) {
  TReport report;
  std::string_view code, message, output, file;
  if (!TakeField(in, code) || !TakeField(in, message) || !TakeField(in, output)) return std::nullopt;
  // The first field is the exit code as decimal text, as EncodeReport wrote it with
  // std::to_string.
  if (std::from_chars(code.data(), code.data() + code.size(), report.exitCode).ec != std::errc()) return std::nullopt;
  report.message = message;
  report.output = output;
  // Every field after the third is one unflushed file, up to the end of the input; no further
  // fields gives an empty list.
  while (!in.empty()) {
    if (!TakeField(in, file)) return std::nullopt;
    report.unflushed.emplace_back(file);
  }
  return report;
}

int WorseExit(int a, int b) {
  // Codes outside 0..3 rank as 3, so WorseExit(1, -5) is 3; max works because the codes grow with
  // severity.
  auto rank = [](int code) { return code < 0 || code > 3 ? 3 : code; };
  return std::max(rank(a), rank(b));
}

}  // namespace vexa::batch
