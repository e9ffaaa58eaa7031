/*
 * Keeps settings in INI-style files, one per scope. Each call loads that scope's whole file into a
 * Document and looks keys and names up in memory without regard to case. A change writes the whole
 * document back. Key paths pass through NormKey before any lookup. Names and values pass through
 * Escape on saving and Unescape on loading, so line breaks, '=' and '[' survive. GetValue and
 * SetValue choose the scope and then use the per-scope calls. The window placement helpers use
 * only the user scope.
 */
#include "base/settings.h"

#include <cstdlib>
#include <map>

#include "base/fs_util.h"
#include "base/numbers.h"
#include "base/utf8.h"

namespace vexa {
namespace {

// Key paths are normalised: "/" taken as "\", repeated and trailing
// separators dropped.
std::string NormKey(std::string_view key) {
  // Leading, repeated and trailing separators all vanish. Example: "/a//b/" becomes "a\b". The
  // first '/' is skipped because out is empty, the second of "//" because out already ends in '\',
  // and the last is popped by the loop below.
  std::string out;
  for (char c : key) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Backslash, CR, LF and tab are always escaped, because a line break would split the line. '=' and
// '[' are escaped only in names and key paths. A name ends at the first '=' and a line starting
// with '[' is a section header. A value is everything after the first '=', so it keeps both as
// they are.
std::string Escape(std::string_view s, bool isName) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '=':
        out += isName ? "\\e" : "=";
        break;
      case '[':
        out += isName ? "\\b" : "[";
        break;
      default: out += c;
    }
  }
  return out;
}

// A lone backslash at the end is kept. An unknown escape gives the character itself, so "\\" gives
// '\' and "\;" gives ';'.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'e': out += '='; break;
      case 'b': out += '['; break;
      default: out += s[i];
    }
  }
  return out;
}

// Names within a key are unique without regard to case and stay in the order they were added.
struct Key {
  std::string path;  // as first written
  std::vector<std::pair<std::string, std::string>> values;
};

// The whole file: keys in the order they were created.
struct Document {
  std::vector<Key> keys;

  // Linear and case-insensitive. The pointer stays valid only until keys grows, which is why
  // callers take back() after each push_back.
  Key* Find(std::string_view path) {
    for (auto& k : keys) {
      if (SameText(k.path, path)) return &k;
    }
    return nullptr;
  }
};

// A missing or unreadable file yields an empty document. Reads then find nothing, and a write
// starts a new file.
Document Load(const std::string& file) {
  Document doc;
  std::string text;
  if (!ReadWholeFile(file, text)) return doc;
  Key* cur = nullptr;
  for (std::string_view line : SplitView(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines starting with ';' or '#' are skipped, which is why Save escapes names that start with
    // them.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string path = NormKey(Unescape(line.substr(1, line.size() - 2)));
      // A repeated header, in any case, adds to the key already read rather than creating a second
      // one.
      cur = doc.Find(path);
      if (!cur) {
        doc.keys.push_back({path, {}});
        cur = &doc.keys.back();
      }
      continue;
    }
    size_t eq = line.find('=');
    // Lines before the first header, or without '=', are dropped.
    if (!cur || eq == std::string_view::npos) continue;
    std::string name = Unescape(line.substr(0, eq));
    std::string value = Unescape(line.substr(eq + 1));
    bool replaced = false;
    for (auto& v : cur->values) {
      // A repeated name replaces the earlier value, so the last line in the file wins.
      if (SameText(v.first, name)) v.second = value, replaced = true;
    }
    if (!replaced) cur->values.emplace_back(name, value);
  }
  return doc;
}

bool Save(const std::string& file, const Document& doc) {
  std::string text = "; settings of the report workstation\n";
  for (const auto& k : doc.keys) {
    text += "[" + Escape(k.path, true) + "]\n";
    for (const auto& [n, v] : k.values) {
      // A line that starts with ";" or "#" is a comment: such a name is
      // written escaped, or its value would be lost on the next read.
      std::string name = Escape(n, true);
      // The extra backslash is dropped by Unescape's default case, which gives back the ';' or
      // '#'.
      if (!name.empty() && (name[0] == ';' || name[0] == '#')) name.insert(0, "\\");
      text += name + "=" + Escape(v, false) + "\n";
    }
  }
  // The parent folder is created first. A file name without '/' skips this step.
  size_t slash = file.rfind('/');
  if (slash != std::string::npos && !MakeDirs(file.substr(0, slash))) return false;
  return WriteFileSafely(file, text);
}

// An unset variable and an empty one both give the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

TSettingsStore::TSettingsStore(std::string userFile, std::string machineFile)
    : userFile_(std::move(userFile)), machineFile_(std::move(machineFile)) {}

TSettingsStore& TSettingsStore::Default() {
  // Built once on the first call, so the environment is read only then. The user folder is
  // VEXA_USER_CONFIG_DIR as given, or else XDG_CONFIG_HOME (or HOME/.config) plus a fixed
  // subfolder.
  static TSettingsStore store = [] {
    std::string home = EnvOr("HOME", "/tmp");
    std::string user = EnvOr("VEXA_USER_CONFIG_DIR", EnvOr("XDG_CONFIG_HOME", home + "/.config") + "/Tarmilon");
    std::string machine = EnvOr("VEXA_MACHINE_CONFIG_DIR", "/etc/xdg/Tarmilon");
    return TSettingsStore(user + "/settings.ini", machine + "/settings.ini");
  }();
  return store;
}

const std::string& TSettingsStore::FileOf(SettingsScope scope) const {
  return scope == SettingsScope::User ? userFile_ : machineFile_;
}

bool TSettingsStore::KeyExists(SettingsScope scope, std::string_view key) const {
  Document doc = Load(FileOf(scope));
  return doc.Find(NormKey(key)) != nullptr;
}

std::optional<std::string> TSettingsStore::Read(SettingsScope scope, std::string_view key,
                                                std::string_view name) const {
  Document doc = Load(FileOf(scope));
  Key* k = doc.Find(NormKey(key));
  if (!k) return std::nullopt;
  for (const auto& [n, v] : k->values) {
    if (SameText(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> TSettingsStore::ValueNames(SettingsScope scope, std::string_view key) const {
  Document doc = Load(FileOf(scope));
  std::vector<std::string> names;
  if (Key* k = doc.Find(NormKey(key))) {
    for (const auto& v : k->values) names.push_back(v.first);
  }
  return names;
}

bool TSettingsStore::CreateKey(SettingsScope scope, std::string_view key) {
  Document doc = Load(FileOf(scope));
  std::string path = NormKey(key);
  // An existing key needs no save. The result still reports whether the file can be written, which
  // SetValue uses to skip an unwritable scope without changing it.
  if (doc.Find(path)) return FileIsWritable(FileOf(scope));
  doc.keys.push_back({path, {}});
  return Save(FileOf(scope), doc);
}

bool TSettingsStore::Write(SettingsScope scope, std::string_view key, std::string_view name,
                           std::string_view value) {
  Document doc = Load(FileOf(scope));
  std::string path = NormKey(key);
  Key* k = doc.Find(path);
  if (!k) {
    doc.keys.push_back({path, {}});
    k = &doc.keys.back();
  }
  bool found = false;
  for (auto& v : k->values) {
    // A match keeps the name's stored spelling and replaces only the value.
    if (SameText(v.first, name)) v.second = std::string(value), found = true;
  }
  if (!found) k->values.emplace_back(std::string(name), std::string(value));
  return Save(FileOf(scope), doc);
}

bool TSettingsStore::DeleteValue(SettingsScope scope, std::string_view key, std::string_view name) {
  Document doc = Load(FileOf(scope));
  Key* k = doc.Find(NormKey(key));
  // A missing key returns false without writing. An existing key is saved even when no value
  // matched.
  if (!k) return false;
  std::erase_if(k->values, [&](const auto& v) { return SameText(v.first, name); });
  return Save(FileOf(scope), doc);
}

bool TSettingsStore::DeleteKey(SettingsScope scope, std::string_view key) {
  Document doc = Load(FileOf(scope));
  std::string path = NormKey(key);
  // The trailing '\' makes sub-keys match but not siblings. Deleting "a\b" removes "a\b\c" but
  // keeps "a\bc".
  std::string prefix = path + "\\";
  size_t before = doc.keys.size();
  std::erase_if(doc.keys, [&](const Key& k) { return SameText(k.path, path) || StartsWithText(k.path, prefix); });
  // Nothing removed gives false, and the file is not rewritten.
  return before != doc.keys.size() && Save(FileOf(scope), doc);
}

std::string TSettingsStore::GetValue(std::string_view key, std::string_view name,
                                     std::string_view fallback) const {
  // A user key with no such value still wins, giving the fallback without looking at the machine
  // file.
  SettingsScope scope = KeyExists(SettingsScope::User, key) ? SettingsScope::User : SettingsScope::Machine;
  return Read(scope, key, name).value_or(std::string(fallback));
}

std::optional<SettingsScope> TSettingsStore::SetValue(std::string_view key, std::string_view name,
                                                      std::string_view value) {
  for (SettingsScope scope : {SettingsScope::Machine, SettingsScope::User}) {
    if (!CreateKey(scope, key)) continue;
    // For an empty value, DeleteValue's result is ignored. Once the machine's key can be created,
    // the machine scope is returned even if no value existed, and the key stays in its file.
    bool ok = value.empty() ? (DeleteValue(scope, key, name), true) : Write(scope, key, name, value);
    if (ok) return scope;
  }
  return std::nullopt;
}

namespace {

// The order matches the rect arrays of both placement functions.
constexpr std::string_view kPlacementNames[] = {"Left", "Top", "Width", "Height"};

}  // namespace

TWindowPlacement ReadWindowPlacement(const TSettingsStore& store, std::string_view key) {
  auto read = [&](std::string_view name) -> std::optional<int> {
    const std::optional<std::string> value = store.Read(SettingsScope::User, key, name);
    // A missing value and a value ParseInt rejects both give an empty field.
    return value ? ParseInt(*value) : std::nullopt;
  };
  TWindowPlacement p;
  std::optional<int>* rect[] = {&p.left, &p.top, &p.width, &p.height};
  for (size_t i = 0; i < 4; ++i) *rect[i] = read(kPlacementNames[i]);
  p.state = read("State");
  return p;
}

void WriteWindowPlacement(TSettingsStore& store, std::string_view key, const TWindowPlacement& p) {
  // For a maximized window only State is written, so the stored rectangle stays the one the window
  // returns to. A field that is empty is also not written and keeps its old value.
  if (p.state != 2) {
    const std::optional<int> rect[] = {p.left, p.top, p.width, p.height};
    for (size_t i = 0; i < 4; ++i) {
      if (rect[i]) store.Write(SettingsScope::User, key, kPlacementNames[i], std::to_string(*rect[i]));
    }
  }
  // A missing state is written as 0.
  store.Write(SettingsScope::User, key, "State", std::to_string(p.state.value_or(0)));
}

}  // namespace vexa
