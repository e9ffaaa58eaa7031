// vexafs-server: serves one folder over the remote file protocol.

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
    "  --help               show this text\n"
    "\n"
    "--hash-password reads the password from the first line of standard input\n"
    "and prints an account line for the accounts file (rights default to read).\n"
    "\n"
    "When listening, the server prints one line \"vexafs-server: serving FOLDER\n"
    "at http://ADDRESS:PORT/\" to standard output. It stops on SIGINT or SIGTERM.\n";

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
      if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > 65535) {
        return Fail("not a port: " + v);
      }
      port = std::stoi(v);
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
    Log log(logOut);
    HttpServer server(service, log, bind, port);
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
