// Killing the program while it autosaves leaves the data file whole: either
// the save before or the one under way, never a mix or a cut file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "report/window/window_test_support.h"
#include "base/testing/test_locations.h"

// posix_spawn takes the environment explicitly; passing this process's environ gives the child the
// test's variables.
extern char** environ;

namespace vexa {
namespace {

// The list L with `lines` lines, and T1 holding `value`.
std::string DataFile(int lines, const std::string& value) {
  std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n<form id=\"W1\">";
  text += "<table id=\"T1\"><line id=\"1\"><col id=\"1\">" + value + "</col></line></table><table id=\"L\">";
  for (int i = 1; i <= lines; ++i) {
    text += "<line id=\"" + std::to_string(i) + "\"><col id=\"1\">line " + std::to_string(i) + "</col></line>";
  }
  return text + "</table></form>\n</root>\n";
}

// The list holds 3000 lines so each save takes long enough for a kill to land inside it. Each of
// six rounds starts the child on the same file, waits for 2 to 4 saves, kills it after a random
// pause, then checks the file.
TEST(AutosaveKill, KilledDuringAutosaveLeavesOldOrNewFileWhole) {
  const int kLines = 3000;
  const std::string folder = testing::TestFolder("data");
  const std::string path = folder + "/W1.xml";
  testing::WriteFile(path, DataFile(kLines, "0"));
  // A fixed seed repeats the same save counts and kill delays on every run, so a failure can be
  // reproduced.
  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int out[2];
    // The child's stdout becomes the pipe's write end and its copy of the read end is closed, so
    // the test reads only the child's "saved N" lines.
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = vexa::testing::Location("AUTOSAVE_CHILD");
    const std::string form = testing::WindowFixture("form.vrk");
    char* args[] = {const_cast<char*>(program.c_str()), const_cast<char*>(form.c_str()),
                    const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The test closes its own write end so read returns 0 once the child exits, instead of
    // blocking forever.
    close(out[1]);
    // Wait for a few saves, then kill at a random moment inside the next ones.
    std::string seen;
    char buffer[256];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int saves = 0;
    // Between 2 and 4 saves must finish before the kill.
    const int wanted = 2 + static_cast<int>(random() % 3);
    while (saves < wanted && std::chrono::steady_clock::now() < deadline) {
      // The deadline is checked only between reads, so a child that stays alive but silent keeps
      // this read blocked.
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<size_t>(n));
      // A "saved" word may be split across two reads, so the count is redone over everything seen
      // so far.
      saves = 0;
      for (size_t at = seen.find("saved"); at != std::string::npos; at = seen.find("saved", at + 1)) ++saves;
    }
    // Fails with the child's output when it exited early or the minute ran out.
    ASSERT_GE(saves, wanted) << seen;
    // The pause is 0 to 19999 microseconds, so the kill falls at a different point within the next
    // saves each round.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(pid, SIGKILL);
    int status = 0;
    // Reaping the child keeps it from lingering as a zombie between rounds.
    waitpid(pid, &status, 0);
    close(out[0]);

    const std::string text = testing::ReadFileIfAny(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("<table id=\"T1\">\\n\\r<line id=\"1\"><col id=\"1\">(\\d+)</col>")))
        << text.substr(0, 300);
    EXPECT_EQ(text.substr(text.size() - 9), "</root>\n\r");
    // Every line of the list is there.
    size_t lines = 0;
    // A cut file loses lines from the end of the list, so anything short of 3000 shows a partial
    // write.
    for (size_t at = text.find("<col id=\"1\">line "); at != std::string::npos;
         at = text.find("<col id=\"1\">line ", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kLines));
  }
}

}  // namespace
}  // namespace vexa
