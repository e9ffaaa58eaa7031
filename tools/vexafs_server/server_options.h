#pragma once
// The server's settings, from its command line and from a configuration
// file named by --config FILE. The file holds lines "name = value" with the
// names of the long options (root, bind, port, accounts, anonymous, log,
// quota, threads, max-connections, max-per-address); blank lines and lines
// that start with "#" are skipped, a later line wins over an earlier one,
// and an option given on the command line wins over the file. So a service
// keeps its settings in /etc/vexafs/ and its command line can still add to
// them (the accounts file handed over by the service manager).
//
// --help and --hash-password are modes of their own; main.cpp sees to them
// before the settings are read.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/vexafs_server/accounts.h"
#include "tools/vexafs_server/http_server.h"

namespace vexa::vexafs {

struct TServerOptions {
  std::string configFile;  // "" without --config
  std::string root;        // "" when neither the command line nor the file names one
  std::string bind = "127.0.0.1";
  int port = 8080;
  std::string accountsFile, logFile;
  int64_t quota = -1;  // no limit
  ServerLimits limits;
  std::optional<Rights> anonymous;  // unset: read without accounts, none with them
};

// A setting that cannot be taken. `usage` is true for a command line that
// names an unknown option or lacks a value (the caller shows the usage).
class EOptionError : public std::runtime_error {
 public:
  EOptionError(const std::string& message, bool usage) : std::runtime_error(message), usage_(usage) {}
  bool Usage() const { return usage_; }

 private:
  bool usage_;
};

// `args` without the program's name. Throws EOptionError naming the option,
// or the file and line, at fault; an unreadable file is one too.
TServerOptions ParseServerOptions(const std::vector<std::string>& args);

}  // namespace vexa::vexafs
