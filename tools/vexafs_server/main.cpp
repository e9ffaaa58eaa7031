// vexafs-server: serves one folder over the remote file protocol.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/vexafs_server/http_server.h"
#include "tools/vexafs_server/server_options.h"

namespace {

// Set by the signal handler and handed to server.Run by reference. The volatile sig_atomic_t type
// makes the handler's plain store one it may make.
volatile std::sig_atomic_t g_stop = 0;

// The handler only raises the flag; stopping is left to Run, which sees the flag.
void OnSignal(int) { g_stop = 1; }

const char kUsage[] =
    "Usage: vexafs-server --root FOLDER [options]\n"
    "       vexafs-server --config FILE [options]\n"
    "       vexafs-server --hash-password LOGIN [read|write]\n"
    "\n"
    "Serves FOLDER to clients of \"vexafs:\" addresses. Every path stays inside\n"
    "FOLDER: \"..\" elements and symbolic links leading out are refused.\n"
    "\n"
    "Options:\n"
    "  --root FOLDER        the folder to serve (required)\n"
    "  --config FILE        settings from FILE: lines \"name = value\" with the\n"
    "                       options' names (root, port, accounts ...), \"#\" starts\n"
    "                       a comment; options given here win over the file. A\n"
    "                       file that names no root serves nothing: the server\n"
    "                       says so and ends with status 0\n"
    "  --bind ADDRESS       IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N             port to listen on (default 8080; 0 takes a free port)\n"
    "  --accounts FILE      accounts with salted password hashes, one per line:\n"
    "                       login:rights:pbkdf2-sha256:iterations:salt:hash\n"
    "  --anonymous RIGHTS   what requests without a login may do: none, read or\n"
    "                       write (default: read without an accounts file, none\n"
    "                       with one)\n"
    "  --log FILE           append the request log to FILE (default: standard error)\n"
    "  --quota BYTES        the files below FOLDER may hold at most BYTES; a put or\n"
    "                       copydir beyond it is refused (default: no limit)\n"
    "  --threads N          threads serving requests (default 4)\n"
    "  --max-connections N  connections at once (default 512)\n"
    "  --max-per-address N  connections at once from one client address (default 128)\n"
    "  --help               show this text\n"
    "\n"
    "--hash-password reads the password from the first line of standard input\n"
    "and prints an account line for the accounts file (rights default to read).\n"
    "\n"
    "After 3 failed logins in a row from one address, that address and login\n"
    "are refused for 10 seconds, doubling with every further failure up to 10\n"
    "minutes; a correct login clears the count.\n"
    "\n"
    "When listening, the server prints one line \"vexafs-server: serving FOLDER\n"
    "at http://ADDRESS:PORT/\" to standard output. It stops on SIGINT or SIGTERM.\n";

// Every failure path prints this prefixed message on standard error and returns 2, which main
// passes on as the exit status.
int Fail(const std::string& message) {
  std::cerr << "vexafs-server: " << message << "\n";
  return 2;
}

// `i` is the argv index of "--hash-password" itself. For example, in "vexafs-server
// --hash-password ann write", i is 1, argv[2] is the login and argv[3] the rights.
int HashPassword(int argc, char** argv, int i) {
  using namespace vexa::vexafs;
  if (i + 1 >= argc) return Fail("--hash-password needs a login");
  std::string login = argv[i + 1];
  Rights rights = Rights::Read;
  if (i + 2 < argc) {
    // A word that parses to None is refused, whether it is unknown or "none", so a made account
    // line always grants read or write.
    rights = ParseRights(argv[i + 2]);
    if (rights == Rights::None) return Fail("rights are read or write");
  }
  std::string password;
  // Only the first line of standard input is taken; at end of input the password is empty and is
  // still passed on.
  std::getline(std::cin, password);
  // A CR left by a CRLF line ending would otherwise become part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  try {
    // Whatever MakeLine throws becomes a status-2 failure with its message.
    std::cout << Accounts::MakeLine(login, password, rights) << "\n";
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexa::vexafs;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // --help and --hash-password are found anywhere on the line before the options are parsed, so
  // other words that would fail parsing cannot stop them; the first one found wins.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Adding 1 turns the index in `args`, which skips the program name, into the index in argv.
    if (args[i] == "--hash-password") return HashPassword(argc, argv, static_cast<int>(i) + 1);
  }
  TServerOptions o;
  try {
    o = ParseServerOptions(args);
  } catch (const EOptionError& e) {
    // The usage text is shown only for command-line shape errors, such as an unknown option or a
    // missing value, not for bad values or file errors.
    if (e.Usage()) std::cerr << kUsage;
    return Fail(e.what());
  }
  // The root check comes after parsing, so a bad option still fails with status 2 even when no
  // root is named.
  if (o.root.empty()) {
    if (!o.configFile.empty()) {
      // The service as installed: nothing is served until an administrator
      // names a root, and that is no failure.
      std::cerr << "vexafs-server: " << o.configFile << " names no root: nothing to serve\n";
      return 0;
    }
    std::cerr << kUsage;
    return Fail("--root is required");
  }
  const std::string& root = o.root;
  const std::string& bind = o.bind;
  const std::string& accountsFile = o.accountsFile;
  const std::string& logFile = o.logFile;
  const std::optional<Rights>& anonymous = o.anonymous;

  std::FILE* logOut = stderr;
  // The log file is opened for appending. A failure is reported with errno's text before any
  // server state is built.
  if (!logFile.empty() && !(logOut = std::fopen(logFile.c_str(), "a"))) {
    return Fail("cannot open the log file " + logFile + ": " + std::strerror(errno));
  }
  try {
    Accounts accounts;
    if (!accountsFile.empty()) accounts.Load(accountsFile);
    // Without --anonymous: read when there is no accounts file, none when there is one.
    Rights anon = anonymous.value_or(accountsFile.empty() ? Rights::Read : Rights::None);
    Service service(RootPaths(root), std::move(accounts), anon);
    service.SetQuota(o.quota);
    Log log(logOut);
    // The server is built before the "serving" line is printed, so Port() can report the port it
    // took; with --port 0 that line is the only place a caller learns it.
    HttpServer server(service, log, bind, o.port, o.limits);
    if (bind != "127.0.0.1" && anon == Rights::Write) {
      std::cerr << "vexafs-server: warning: anyone who can reach " << bind << " may change files\n";
    }
    // sa_flags stays 0, with no SA_RESTART, so a blocking call interrupted by SIGINT or SIGTERM
    // returns EINTR instead of restarting.
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a client that has closed gives an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // std::endl flushes, so a parent reading this pipe gets the line at once; ServerProcess waits
    // for it and takes the port from it.
    std::cout << "vexafs-server: serving " << root << " at http://" << bind << ":" << server.Port() << "/"
              << std::endl;
    server.Run(g_stop);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
