/*
 * Builds the server's settings from command-line pairs "--name value" and an optional
 * configuration file. Pairs go into a map by name, the file's lines fill a second map, and
 * command-line pairs then overwrite the file's entries. Each name that remains is applied once, in
 * the map's alphabetical order, so Apply never depends on input order. Each error throws
 * EOptionError with a label that names the option or the file, line and setting.
 */
#include "tools/vexafs_server/server_options.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include "base/fs_util.h"

namespace vexa::vexafs {
namespace {

// "config" is not listed: on the command line it is handled on its own, and in a file it is an
// unknown setting.
const char* const kNames[] = {"root",  "bind",    "port",           "accounts",       "anonymous", "log",
                              "quota", "threads", "max-connections", "max-per-address"};

bool IsName(const std::string& name) {
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// A whole decimal number in [min, max].
bool ParseCount(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, out);
  // from_chars accepts a leading '-' for a signed type, so the explicit check refuses "-0" and
  // every negative. Trailing text fails `at == end`, so "8090x" is refused, and values past int64
  // fail through `ec`.
  return ec == std::errc() && at == end && !text.empty() && text[0] != '-' && out >= min && out <= max;
}

std::string Trim(const std::string& s) {
  // CR is trimmed too, so files with CRLF line endings parse; a line of blanks only becomes "".
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A setting where it came from: "--port" on the command line,
// "FILE:LINE: port" in the file.
struct TSetting {
  // `label` prefixes error messages: "--port" from the command line, or "FILE:LINE: port" from a
  // file.
  std::string value, label;
};

void ReadConfigFile(const std::string& file, std::map<std::string, TSetting>& settings) {
  std::string content;
  if (!ReadWholeFile(file, content)) {
    throw EOptionError("cannot read the configuration file " + file + ": " + std::strerror(errno), false);
  }
  size_t at = 0;
  // Lines count from 1. A last line without '\n' is still read, because `at = end + 1` only then
  // passes the end.
  for (int number = 1; at < content.size(); ++number) {
    size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    const std::string line = Trim(content.substr(at, end - at));
    at = end + 1;
    // Only a '#' at the start of a trimmed line makes a comment; a '#' later in a line stays in
    // the value.
    if (line.empty() || line[0] == '#') continue;
    const std::string where = file + ":" + std::to_string(number) + ": ";
    // The line splits at its first '=', so a value may itself contain '='.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) throw EOptionError(where + "not a setting \"name = value\": " + line, false);
    const std::string name = Trim(line.substr(0, eq));
    if (!IsName(name)) throw EOptionError(where + "unknown setting " + name, false);
    // Assigning by name makes a later line replace an earlier one, as with "threads = 2" then
    // "threads = 8".
    settings[name] = {Trim(line.substr(eq + 1)), where + name};
  }
}

void Apply(const std::string& name, const TSetting& s, TServerOptions& o) {
  const std::string& v = s.value;
  int64_t n = 0;
  if (name == "root") {
    o.root = v;
  } else if (name == "bind") {
    o.bind = v;
  } else if (name == "accounts") {
    o.accountsFile = v;
  } else if (name == "log") {
    o.logFile = v;
  } else if (name == "port") {
    if (!ParseCount(v, 0, 65535, n)) throw EOptionError(s.label + ": not a port: " + v, false);
    o.port = static_cast<int>(n);
  } else if (name == "quota") {
    if (!ParseCount(v, 0, INT64_MAX, o.quota)) throw EOptionError(s.label + ": not a number of bytes: " + v, false);
  } else if (name == "anonymous") {
    o.anonymous = ParseRights(v);
    // Rights that parse to None come either from "none" or from a word that is not known, so the
    // text itself tells them apart.
    if (v != "none" && *o.anonymous == Rights::None) throw EOptionError(s.label + " takes none, read or write", false);
  } else {
    // Only threads, max-connections and max-per-address reach this branch, because IsName let
    // nothing else into the maps.
    if (!ParseCount(v, 1, 65535, n)) throw EOptionError(s.label + " takes a number from 1 to 65535", false);
    int& limit = name == "threads"           ? o.limits.threads
                 : name == "max-connections" ? o.limits.connections
                                             : o.limits.connectionsPerAddress;
    limit = static_cast<int>(n);
  }
}

}  // namespace

TServerOptions ParseServerOptions(const std::vector<std::string>& args) {
  TServerOptions o;
  std::map<std::string, TSetting> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument without a leading "--" gets an empty name, which IsName refuses.
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2) : std::string();
    // Every option needs a value after it, so a trailing "--root" is an incomplete option, shown
    // with the usage.
    if ((name != "config" && !IsName(name)) || i + 1 >= args.size()) {
      throw EOptionError("unknown or incomplete option: " + arg, true);
    }
    if (name == "config") {
      // A repeated --config keeps only the last file.
      o.configFile = args[++i];
    } else {
      given[name] = {args[++i], arg};
    }
  }
  std::map<std::string, TSetting> settings;
  // The file is read only after the whole command line, so --config may stand anywhere among the
  // options.
  if (!o.configFile.empty()) ReadConfigFile(o.configFile, settings);
  for (auto& [name, setting] : given) settings[name] = setting;
  for (const auto& [name, setting] : settings) Apply(name, setting, o);
  return o;
}

}  // namespace vexa::vexafs
