#pragma once
// The runner's configuration file "runner.cfg": lines name=value, names
// compared without regard to case, the value everything after the first
// "=". The file is plain text (UTF-8 when valid, Windows-1251 otherwise).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::runner {

inline constexpr const char* kConfigFileName = "runner.cfg";
inline constexpr int kDefaultStartDelayMs = 5000;
inline constexpr int kDefaultNavigateDelayMs = 1500;

class TRunnerConfig {
 public:
  // Reads the text of a configuration file. Never fails: what cannot be
  // used is listed in Problems() (a line without "=", a delay that is not a
  // whole number) and left out or given its default.
  static TRunnerConfig Parse(std::string_view bytes);
  // Reads the file. A missing file gives an empty configuration (every key
  // empty) and a problem saying so; an unreadable one the same.
  static TRunnerConfig Load(const std::string& path);

  // The value of the first line whose name matches; "" when there is none.
  std::string Value(std::string_view name) const;
  // A whole number of milliseconds, or `fallback` when the value is empty,
  // not a whole number or negative.
  int IntValue(std::string_view name, int fallback) const;

  std::string Caption() const { return Value("caption"); }
  std::string Settings() const { return Value("settings"); }
  std::string Icon() const { return Value("icon"); }
  std::string Main() const { return Value("main"); }
  std::string Auto() const { return Value("auto"); }
  std::string InstanceName() const { return Value("Protect1"); }
  // The notices with their backslash-n sequences turned into line breaks.
  std::string InfoStarting() const;
  std::string InfoRunning() const;
  int StartDelayMs() const { return IntValue("StartDelay", kDefaultStartDelayMs); }
  int NavigateDelayMs() const { return IntValue("NavigateDelay", kDefaultNavigateDelayMs); }
  // The supervised program: "protector" unless the key names another.
  std::string Protector() const;

  // Texts for the user about what was wrong with the file, in Russian.
  const std::vector<std::string>& Problems() const { return problems_; }
  bool FileFound() const { return file_found_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::vector<std::string> problems_;
  bool file_found_ = false;
};

// "a\nb" written with a backslash and an n becomes two lines.
std::string ExpandLineBreaks(std::string_view text);

// The window title that marks a running instance: "Runner_" + name.
std::string InstanceTitle(std::string_view instance_name);

}  // namespace vexa::runner
