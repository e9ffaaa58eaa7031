#include "tools/batch/report.h"

#include "relations/rel_value.h"

namespace vexa::batch {

TJson ErrorToJson(const TErrorRecord& r) {
  TJson params = TJson::object();
  for (const auto& [name, value] : r.params) params[name] = value;
  TJson error = {{"no", r.no},       {"kind", r.kind},   {"form", r.form},   {"caption", r.caption},
                 {"cloneset", r.cloneset}, {"clone", r.clone}, {"table", r.table}, {"line", r.line},
                 {"col", r.col},     {"rank", r.rank},   {"text", r.text},   {"diff", FormatFixedGeneral(r.diff)},
                 {"diffText", r.diffText}, {"params", params}, {"values", r.vals}};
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
  if (!e.value("cloneset", "").empty()) where += ", фрагмент " + std::to_string(e.value("clone", 0));
  if (int line = e.value("line", 0)) where += ", стр. " + std::to_string(line);
  if (int col = e.value("col", 0)) where += ", гр. " + std::to_string(col);
  return e.value("no", "") + "  " + where + ": " + e.value("text", "");
}

int WorseExit(int a, int b) {
  auto rank = [](int code) { return code < 0 || code > 3 ? 3 : code; };
  return std::max(rank(a), rank(b));
}

}  // namespace vexa::batch
