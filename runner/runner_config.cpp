/*
 * Parses runner.cfg: the bytes are decoded to text, split into lines, and kept as name/value pairs
 * in file order. Unusable lines and bad delay values are collected as problems. Load checks the
 * file with stat, reads it and hands it to Parse. Every accessor goes through Value, which returns
 * the first entry whose name matches without regard to case.
 */
#include "runner/runner_config.h"

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/numbers.h"
#include "base/utf8.h"

#include <sys/stat.h>

namespace vexa::runner {

TRunnerConfig TRunnerConfig::Parse(std::string_view bytes) {
  TRunnerConfig config;
  // Only Parse sets this, so Load's failure paths leave FileFound false.
  config.file_found_ = true;
  const std::string text = DecodePlainText(bytes);
  int number = 0;
  for (std::string_view line : SplitView(text, '\n')) {
    ++number;
    // Dropping the CR of CR LF line ends keeps values from ending in "\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (TrimView(line).empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      config.problems_.push_back("runner.cfg, строка " + std::to_string(number) +
                                 ": нет знака \"=\", строка пропущена");
      continue;
    }
    // Names are matched without the blanks around them, so "caption = X"
    // still sets the caption; the value is kept exactly as written.
    config.entries_.emplace_back(Trim(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  for (const char* key : {"StartDelay", "NavigateDelay"}) {
    const std::string value = config.Value(key);
    // Only a value that is present yet rejected by IntValue is reported; for example,
    // "StartDelay=abc" or "-5" gives a problem, and StartDelayMs falls back to 5000.
    if (!value.empty() && config.IntValue(key, -1) < 0) {
      config.problems_.push_back(std::string("runner.cfg: значение ") + key + "=\"" + value +
                                 "\" не целое число миллисекунд, взято значение по умолчанию");
    }
  }
  return config;
}

TRunnerConfig TRunnerConfig::Load(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    TRunnerConfig config;
    config.problems_.push_back("Файл настроек " + path + " не найден, используются значения по умолчанию");
    return config;
  }
  std::string bytes;
  // A folder or another file that is not regular gets the "could not read" message rather than an
  // attempt to read it.
  if (!S_ISREG(st.st_mode) || !ReadWholeFile(path, bytes)) {
    TRunnerConfig config;
    config.problems_.push_back("Файл настроек " + path + " не удалось прочитать, используются значения по умолчанию");
    return config;
  }
  return Parse(bytes);
}

std::string TRunnerConfig::Value(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (SameText(key, name)) return value;
  }
  return {};
}

int TRunnerConfig::IntValue(std::string_view name, int fallback) const {
  const std::optional<int32_t> n = ParseInt(Value(name));
  // Negative numbers take the fallback, just as empty or non-numeric values do.
  if (!n || *n < 0) return fallback;
  return *n;
}

std::string TRunnerConfig::InfoStarting() const { return ExpandLineBreaks(Value("infoStarting")); }
std::string TRunnerConfig::InfoRunning() const { return ExpandLineBreaks(Value("infoRunning")); }

std::string TRunnerConfig::Protector() const {
  const std::string value = Value("protector");
  return value.empty() ? std::string("protector") : value;
}

std::string ExpandLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash directly followed by "n" is replaced; for example, "a\\nb" becomes "a", a
    // line break and "b", and a lone trailing backslash is kept.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string InstanceTitle(std::string_view instance_name) { return "Runner_" + std::string(instance_name); }

}  // namespace vexa::runner
