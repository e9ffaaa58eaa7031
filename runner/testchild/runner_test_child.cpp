// A stand-in for the runner's supervised server in tests. It is started as
// the runner starts its child ("program runner.cfg" in the runner's folder)
// and takes its orders from that same configuration file:
//   childMode=obey        reads standard input and ends on the line "quit"
//                         (or at its end); a TERM signal ends it
//   childMode=ignorequit  reads standard input but ignores "quit"; ends on
//                         TERM, writing "term" to its log first
//   childMode=hang        reads nothing and ignores TERM: only KILL ends it
//   childMode=crash       ends at once with exit code 3
//   childFlood=N          first writes N bytes to standard output and N to
//                         standard error (a reader must drain them)
//   childLog=FILE         appends one line per event: "start PID ARG CWD",
//                         "line TEXT" (a carriage return shown as "<CR>"),
//                         "quit", "eof", "term"
// Nothing here uses the program's libraries: the child must be a separate,
// plain program.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

std::string g_log;
char g_term_line[PATH_MAX + 8];

std::string ConfigValue(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line.substr(0, eq) == name) return line.substr(eq + 1);
  }
  return {};
}

void Log(const std::string& text) {
  if (g_log.empty()) return;
  const int fd = ::open(g_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = text + "\n";
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

void OnTerm(int) {
  // Only async-signal-safe calls here.
  const int fd = ::open(g_term_line, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, "term\n", 5);
    ::close(fd);
  }
  ::_exit(0);
}

void Flood(int fd, long bytes) {
  const std::string chunk(4096, 'x');
  while (bytes > 0) {
    const ssize_t n = ::write(fd, chunk.data(), static_cast<size_t>(std::min<long>(bytes, 4096)));
    if (n <= 0) return;
    bytes -= n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string config = argc > 1 ? argv[1] : "";
  const std::string mode = ConfigValue(config, "childMode");
  g_log = ConfigValue(config, "childLog");
  if (g_log.size() < PATH_MAX) {
    std::copy(g_log.begin(), g_log.end(), g_term_line);
    g_term_line[g_log.size()] = '\0';
  }
  char cwd[PATH_MAX] = "?";
  if (!::getcwd(cwd, sizeof cwd)) cwd[0] = '?';
  Log("start " + std::to_string(::getpid()) + " " + config + " " + cwd);

  if (mode == "crash") return 3;
  if (mode == "hang") {
    std::signal(SIGTERM, SIG_IGN);
    for (;;) ::pause();
  }
  if (mode == "ignorequit") std::signal(SIGTERM, OnTerm);

  const std::string flood = ConfigValue(config, "childFlood");
  if (!flood.empty()) {
    Flood(1, std::atol(flood.c_str()));
    Flood(2, std::atol(flood.c_str()));
  }

  std::string line;
  char c;
  for (;;) {
    const ssize_t n = ::read(0, &c, 1);
    if (n <= 0) {
      Log("eof");
      return 0;
    }
    if (c != '\n') {
      line += c;
      continue;
    }
    std::string shown = line;
    if (!shown.empty() && shown.back() == '\r') shown.replace(shown.size() - 1, 1, "<CR>");
    Log("line " + shown);
    if (mode != "ignorequit" && (line == "quit\r" || line == "quit")) {
      Log("quit");
      return 0;
    }
    line.clear();
  }
}
