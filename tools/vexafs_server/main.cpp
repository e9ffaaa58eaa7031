// vexafs-server: serves one folder over the remote file protocol.

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "tools/vexafs_server/http_server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

const char kUsage[] =
    "Usage: vexafs-server --root FOLDER [options]\n"
    "       vexafs-server --hash-password LOGIN [read|write]\n"
    "\n"
    "Serves FOLDER to clients of \"vexafs:\" addresses. Every path stays inside\n"
    "FOLDER: \"..\" elements and symbolic links leading out are refused.\n"
    "\n"
    "Options:\n"
    "  --root FOLDER        the folder to serve (required)\n"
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

// A whole decimal number in [min, max].
bool ParseCount(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && at == end && !text.empty() && text[0] != '-' && out >= min && out <= max;
}

int Fail(const std::string& message) {
  std::cerr << "vexafs-server: " << message << "\n";
  return 2;
}

int HashPassword(int argc, char** argv, int i) {
  using namespace vexa::vexafs;
  if (i + 1 >= argc) return Fail("--hash-password needs a login");
  std::string login = argv[i + 1];
  Rights rights = Rights::Read;
  if (i + 2 < argc) {
    rights = ParseRights(argv[i + 2]);
    if (rights == Rights::None) return Fail("rights are read or write");
  }
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  try {
    std::cout << Accounts::MakeLine(login, password, rights) << "\n";
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexa::vexafs;
  std::string root, bind = "127.0.0.1", accountsFile, logFile;
  int port = 8080;
  int64_t quota = -1;
  ServerLimits limits;
  std::optional<Rights> anonymous;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--hash-password") {
      return HashPassword(argc, argv, i);
    } else if (arg == "--root" && value(root)) {
    } else if (arg == "--bind" && value(bind)) {
    } else if (arg == "--accounts" && value(accountsFile)) {
    } else if (arg == "--log" && value(logFile)) {
    } else if (arg == "--port" && value(v)) {
      int64_t n = 0;
      if (!ParseCount(v, 0, 65535, n)) return Fail("not a port: " + v);
      port = static_cast<int>(n);
    } else if (arg == "--quota" && value(v)) {
      if (!ParseCount(v, 0, INT64_MAX, quota)) return Fail("not a number of bytes: " + v);
    } else if ((arg == "--threads" || arg == "--max-connections" || arg == "--max-per-address") && value(v)) {
      int64_t n = 0;
      if (!ParseCount(v, 1, 65535, n)) return Fail(arg + " takes a number from 1 to 65535");
      int& limit = arg == "--threads" ? limits.threads
                   : arg == "--max-connections" ? limits.connections
                                                : limits.connectionsPerAddress;
      limit = static_cast<int>(n);
    } else if (arg == "--anonymous" && value(v)) {
      anonymous = ParseRights(v);
      if (v != "none" && *anonymous == Rights::None) return Fail("--anonymous takes none, read or write");
    } else {
      std::cerr << kUsage;
      return Fail("unknown or incomplete option: " + arg);
    }
  }
  if (root.empty()) {
    std::cerr << kUsage;
    return Fail("--root is required");
  }

  std::FILE* logOut = stderr;
  if (!logFile.empty() && !(logOut = std::fopen(logFile.c_str(), "a"))) {
    return Fail("cannot open the log file " + logFile + ": " + std::strerror(errno));
  }
  try {
    Accounts accounts;
    if (!accountsFile.empty()) accounts.Load(accountsFile);
    Rights anon = anonymous.value_or(accountsFile.empty() ? Rights::Read : Rights::None);
    Service service(RootPaths(root), std::move(accounts), anon);
    service.SetQuota(quota);
    Log log(logOut);
    HttpServer server(service, log, bind, port, limits);
    if (bind != "127.0.0.1" && anon == Rights::Write) {
      std::cerr << "vexafs-server: warning: anyone who can reach " << bind << " may change files\n";
    }
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << "vexafs-server: serving " << root << " at http://" << bind << ":" << server.Port() << "/"
              << std::endl;
    server.Run(g_stop);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
