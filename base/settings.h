#pragma once
// The settings store: string values under key paths, in a user scope and a
// machine scope, with the semantics of a hierarchical registry (a key can
// exist without values; key paths and value names compare without regard to
// case; key paths use "\" as written by the program, e.g.
// "Software\Tarmilon\Reports\Settings\forms\f1").
//
// Each scope is one INI-style file:
//   user:    $VEXA_USER_CONFIG_DIR or $XDG_CONFIG_HOME/Tarmilon or ~/.config/Tarmilon
//   machine: $VEXA_MACHINE_CONFIG_DIR or /etc/xdg/Tarmilon
// file "settings.ini" in that folder. The files are read on every access and
// replaced safely on every write, so several objects and processes see each
// other's changes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

enum class SettingsScope { User, Machine };

class TSettingsStore {
 public:
  // A store over two explicit files (tests); Default() uses the folders above.
  TSettingsStore(std::string userFile, std::string machineFile);
  static TSettingsStore& Default();

  const std::string& FileOf(SettingsScope scope) const;

  bool KeyExists(SettingsScope scope, std::string_view key) const;
  // The value, or nothing when the key or the value is absent.
  std::optional<std::string> Read(SettingsScope scope, std::string_view key, std::string_view name) const;
  std::vector<std::string> ValueNames(SettingsScope scope, std::string_view key) const;
  // Create the key when missing. Return false when the scope's file cannot be written.
  bool CreateKey(SettingsScope scope, std::string_view key);
  bool Write(SettingsScope scope, std::string_view key, std::string_view name, std::string_view value);
  bool DeleteValue(SettingsScope scope, std::string_view key, std::string_view name);
  bool DeleteKey(SettingsScope scope, std::string_view key);

  // Reading prefers the user: the user's key when it exists (even without
  // the value), else the machine's key; `fallback` when neither answers.
  std::string GetValue(std::string_view key, std::string_view name, std::string_view fallback = {}) const;
  // Writing prefers the machine: the machine's file when it can be written,
  // else the user's; nothing happens when neither can. An empty value deletes
  // the value. Returns the scope written, if any.
  std::optional<SettingsScope> SetValue(std::string_view key, std::string_view name, std::string_view value);

 private:
  std::string userFile_;
  std::string machineFile_;
};

// Where a window stands, as windows keep it in the user's settings under a
// key of their own: "Left", "Top", "Width", "Height" and "State" (0 normal,
// 1 minimized, 2 maximized). A value that is missing or no number is empty.
struct TWindowPlacement {
  std::optional<int> left, top, width, height, state;
};
TWindowPlacement ReadWindowPlacement(const TSettingsStore& store, std::string_view key);
// Writes the state, and the rectangle unless the window is maximized (it
// keeps the one it returns to). A failed write is not reported: it loses
// only the placement.
void WriteWindowPlacement(TSettingsStore& store, std::string_view key, const TWindowPlacement& placement);

// The key under which script-visible settings live.
inline constexpr std::string_view kReportsSettingsKey = "Software\\Tarmilon\\Reports\\Settings\\";
// The key of window placements and editor settings.
inline constexpr std::string_view kBrowserSettingsKey = "Software\\Tarmilon\\VexaBrowser\\";

}  // namespace vexa
