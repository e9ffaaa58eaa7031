// The summary the demo prints: what was done for each company, the errors
// the relations found, and where the files are.

#include <map>
#include <sstream>

#include "examples/demo_scenario.h"

namespace vexa::demo {
namespace {

// "1 ошибка", "3 ошибки", "5 ошибок", "11 ошибок", "21 ошибка".
std::string Errors(size_t n) {
  size_t last2 = n % 100, last = n % 10;
  const char* word = "ошибок";
  if (last2 < 11 || last2 > 14) {
    if (last == 1) word = "ошибка";
    if (last >= 2 && last <= 4) word = "ошибки";
  }
  return std::to_string(n) + " " + word;
}

const char* KindName(int kind) {
  switch (kind) {
    case 1: return "ошибки";
    case 2: return "расшифровки";
    case 3: return "структура";
    case 4: return "коды";
    case 5: return "дополнительные проверки";
    default: return "прочие";
  }
}

std::string Place(const TErrorRecord& r) {
  std::string s = r.form;
  if (!r.cloneset.empty()) s += ", фрагмент " + std::to_string(r.clone);
  if (r.line != 0) s += ", стр. " + std::to_string(r.line);
  if (r.col != 0) s += ", гр. " + std::to_string(r.col);
  return s;
}

}  // namespace

std::string Summary(const TDemoResult& result) {
  std::ostringstream out;
  out << "Пример: отчет о деятельности за I квартал 2026 года (на " << kPeriod << ")\n";
  for (const TCompanyResult& c : result.companies) {
    out << "\n" << c.company.name << "\n";
    out << "  перенесены данные отчета на " << kLastPeriod << " в графу «На начало года» форм F1, F2, F3\n";
    out << "  рассчитано ячеек по формулам: " << c.formulas << "\n";
    std::map<int, int> byKind;
    for (const TErrorRecord& r : c.errors) ++byKind[r.kind];
    out << "  проверка соотношений: " << Errors(c.errors.size());
    if (!byKind.empty()) {
      out << " (";
      const char* sep = "";
      for (const auto& [kind, n] : byKind) {
        out << sep << KindName(kind) << ": " << n;
        sep = ", ";
      }
      out << ")";
    }
    out << "\n";
    for (const TErrorRecord& r : c.errors) out << "    " << r.no << "  " << Place(r) << ": " << r.text << "\n";
  }
  out << "\nСводный отчет по " << result.companies.size()
      << " компаниям: формы F1, F2, F3 сложены по маркерам шаблонов, формулы пересчитаны\n";
  out << "\nФайлы результатов в папке " << result.output.string() << ":\n";
  for (const auto& file : result.files) out << "  " << file.lexically_relative(result.output).string() << "\n";
  return out.str();
}

}  // namespace vexa::demo
