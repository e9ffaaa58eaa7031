/*
 * Builds the test child's surroundings: a fresh folder with a runner.cfg, process settings that
 * run the test child there, and readers of the child's log and of process state.
 */
#include "runner/runner_test_support.h"

#include "base/testing/test_files.h"

#include <charconv>
#include <csignal>
#include <fstream>
#include "base/testing/test_locations.h"

namespace vexa::runner::testing {

std::string ChildFolder(const std::string& name, const std::vector<std::string>& lines) {
  const std::string folder = vexa::testing::FreshFolder("runner/" + name);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  // childLog comes after the given lines, and the test child takes the first match of a key.
  text += "childLog=" + folder + "/child.log\n";
  vexa::testing::WriteFile(folder + "/runner.cfg", text);
  return folder;
}

TProcessSettings TestChildSettings(const std::string& folder) {
  TProcessSettings s = RunnerChildSettings(vexa::testing::Location("RUNNER_TEST_CHILD"));
  s.working_folder = folder;
  return s;
}

std::vector<std::string> ChildLog(const std::string& folder) {
  std::vector<std::string> out;
  std::ifstream in(folder + "/child.log");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

int CountLog(const std::string& folder, const std::string& prefix) {
  int n = 0;
  // rfind with a start position of 0 is a starts-with test.
  for (const std::string& line : ChildLog(folder)) n += line.rfind(prefix, 0) == 0;
  return n;
}

bool ProcessAlive(pid_t pid) {
  // Signal 0 only checks that the pid exists, and a zombie still passes, so /proc stat is read as
  // well.
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows ") " after the command name, which may itself hold parentheses, hence
  // the last ')'. An unreadable or short stat counts as alive.
  const size_t paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() || all[paren + 2] != 'Z';
}

pid_t LastStartedPid(const std::string& folder) {
  pid_t pid = 0;
  for (const std::string& line : ChildLog(folder)) {
    if (line.rfind("start ", 0) != 0) continue;
    const char* begin = line.data() + 6;
    // Parses the digits after "start " up to the next space. A line that fails to parse leaves the
    // earlier pid, so the last good start wins.
    std::from_chars(begin, line.data() + line.size(), pid);
  }
  return pid;
}

}  // namespace vexa::runner::testing
