// The server's settings from its command line and its configuration file,
// and the installed service's case: a file that names no root.

#include "tools/vexafs_server/server_options.h"

#include <gtest/gtest.h>

#include "services/address.h"
#include "tools/vexafs_server/server_process.h"

namespace vexa::vexafs {
namespace {

using testing::Put;
using testing::ServerProcess;

// The file covers a comment, a blank line, spacing with a CR, and a setting repeated twice.
TEST(ServerOptions, FileAndCommandLine) {
  const std::string dir = testing::FreshFolder("options-file");
  Put(dir + "/server.conf",
      "# the office's server\n"
      "\n"
      "root = /srv/reports\n"
      "  port=8090  \r\n"
      "bind = 0.0.0.0\n"
      "anonymous = none\n"
      "threads = 2\n"
      "threads = 8\n"  // a later line wins
      "quota = 1000000\n"
      "max-connections = 64\n"
      "max-per-address = 16\n"
      "log = /var/log/x.log\n"
      "accounts = /etc/vexafs/accounts\n");
  // With --config alone, every value comes from the file.
  TServerOptions o = ParseServerOptions({"--config", dir + "/server.conf"});
  EXPECT_EQ(o.configFile, dir + "/server.conf");
  EXPECT_EQ(o.root, "/srv/reports");
  EXPECT_EQ(o.port, 8090);
  EXPECT_EQ(o.bind, "0.0.0.0");
  EXPECT_EQ(o.anonymous, Rights::None);
  EXPECT_EQ(o.limits.threads, 8);
  EXPECT_EQ(o.limits.connections, 64);
  EXPECT_EQ(o.limits.connectionsPerAddress, 16);
  EXPECT_EQ(o.quota, 1000000);
  EXPECT_EQ(o.logFile, "/var/log/x.log");
  EXPECT_EQ(o.accountsFile, "/etc/vexafs/accounts");

  // The command line wins, wherever --config stands among the options.
  o = ParseServerOptions({"--port", "0", "--config", dir + "/server.conf", "--accounts", "/run/creds/accounts"});
  // The command line's 0 replaces the file's 8090.
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.accountsFile, "/run/creds/accounts");
  // The command line names no root, so the file's root stays.
  EXPECT_EQ(o.root, "/srv/reports");

  // Without a file: the defaults, and no root.
  o = ParseServerOptions({});
  // Without --config no file is read, and every field keeps the default from TServerOptions.
  EXPECT_EQ(o.root, "");
  EXPECT_EQ(o.bind, "127.0.0.1");
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.quota, -1);
  // Left unset, the anonymous rights are chosen later by main from whether an accounts file is
  // given.
  EXPECT_FALSE(o.anonymous.has_value());
}

TEST(ServerOptions, WhatIsRefusedAndWhere) {
  const std::string dir = testing::FreshFolder("options-errors");
  const std::string conf = dir + "/s.conf";
  struct Case {
    std::vector<std::string> args;
    std::string file;  // written to `conf` when not empty
    std::string message;
    bool usage;
  };
  // Only shape errors on the command line (an unknown option, a missing value, or a word without
  // "--") ask for the usage; bad values and file errors do not. A quota of "-1" is refused even
  // though -1 stands for no limit inside TServerOptions.
  const Case cases[] = {
      {{"--bogus", "x"}, "", "unknown or incomplete option: --bogus", true},
      {{"--root"}, "", "unknown or incomplete option: --root", true},
      {{"root", "/x"}, "", "unknown or incomplete option: root", true},
      {{"--port", "65536"}, "", "--port: not a port: 65536", false},
      {{"--threads", "0"}, "", "--threads takes a number from 1 to 65535", false},
      {{"--anonymous", "all"}, "", "--anonymous takes none, read or write", false},
      {{"--quota", "-1"}, "", "--quota: not a number of bytes: -1", false},
      {{"--config", conf}, "root = /x\nport = http\n", conf + ":2: port: not a port: http", false},
      {{"--config", conf}, "# ok\nroot /x\n", conf + ":2: not a setting \"name = value\": root /x", false},
      {{"--config", conf}, "config = other.conf\n", conf + ":1: unknown setting config", false},
      {{"--config", conf}, "rot = /x\n", conf + ":1: unknown setting rot", false},
      {{"--config", dir + "/missing.conf"}, "",
       "cannot read the configuration file " + dir + "/missing.conf: No such file or directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // `conf` is rewritten for each case that brings file text; cases without it do not read
    // `conf`.
    if (!c.file.empty()) Put(conf, c.file);
    try {
      ParseServerOptions(c.args);
      // Reaching this line means ParseServerOptions threw nothing.
      ADD_FAILURE() << "accepted";
    } catch (const EOptionError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.Usage(), c.usage);
    }
  }
}

// As installed: the service's file names no root, so the server says so
// and ends at once, with success; once a root is named it serves it.
TEST(ServerOptions, TheProgramWithAConfigurationFile) {
  const std::string dir = testing::FreshFolder("options-program");
  Put(dir + "/server.conf", "# name a root to serve it\n# root = /var/lib/vexafs\nanonymous = read\n");
  std::string out;
  // The program ends at once with status 0, and standard output stays empty because its note goes
  // to standard error.
  EXPECT_EQ(ServerProcess::RunToEnd({"--config", dir + "/server.conf"}, "", out), 0);
  EXPECT_EQ(out, "");
  // A bad option fails with status 2 even though the file names no root, since options are parsed
  // first.
  EXPECT_EQ(ServerProcess::RunToEnd({"--config", dir + "/server.conf", "--port", "x"}, "", out), 2);

  Put(dir + "/root/f.txt", "served");
  Put(dir + "/server.conf", "root = " + dir + "/root\n");
  // ServerProcess adds "--port 0" and "--log", which combine with the file's root.
  ServerProcess server({"--config", dir + "/server.conf"});
  // The file is read back through the client's "vexafs:" address layer.
  TStreamPtr s = OpenReadStream("vexafs://" + server.Host() + "/f.txt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ReadAll(), "served");
}

}  // namespace
}  // namespace vexa::vexafs
