/*
 * Test helpers for driving the built "vexa" program and service objects. RunVexaScript spawns
 * "vexa script" with the test's environment plus extra entries, stdin from /dev/null and stdout
 * and stderr sent to files it reads back after the child exits. IsolateThisTest points the
 * settings and data folders at a per-test folder through environment variables, which spawned
 * scripts inherit because the parent environment is copied. CallError turns an automation failure
 * into its description text.
 */
#include "services/script_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "frame/dispatch_error.h"
#include "base/testing/test_locations.h"

// The process environment, copied into each child's environment.
extern char** environ;

namespace vexa::testing {

std::string VexaProgram() {
  std::string path = vexa::testing::BinaryDir() + "/tools/vexa";
  // "" also when the file exists but this process cannot execute it.
  return ::access(path.c_str(), X_OK) == 0 ? path : "";
}

ScriptRun RunVexaScript(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  ScriptRun run;
  std::string program = VexaProgram();
  // Leaves status at -1 and out and err empty.
  if (program.empty()) return run;
  // The process id in the name keeps test processes running at once from sharing the out and err
  // files.
  std::string dir = FreshFolder("script-run." + std::to_string(::getpid()));
  std::vector<std::string> argv{program, "script"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  // The pointers point into argv's strings, which must stay unchanged until posix_spawn returns.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  // Extra entries follow the inherited ones, so a name given in both appears twice.
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stdin on /dev/null the child cannot block waiting for input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  // Retries only when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gets 128 plus its number, e.g. SIGKILL (9) gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFileIfAny(dir + "/out");
  run.err = ReadFileIfAny(dir + "/err");
  return run;
}

std::string IsolateThisTest() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = FreshFolder(std::string(test->test_suite_name()) + "." + test->name());
  // The last argument 1 overwrites any value already set.
  setenv("VEXA_USER_CONFIG_DIR", (dir + "/settings-user").c_str(), 1);
  setenv("VEXA_MACHINE_CONFIG_DIR", (dir + "/settings-machine").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data-home").c_str(), 1);
  return dir;
}

// Only AutomationError is caught; any other exception passes through to the test.
std::string CallError(AutomationObject& object, const std::string& member, std::vector<Variant> args) {
  try {
    Invoke(object, member, std::move(args));
  } catch (const AutomationError& e) {
    return e.Description();
  }
  return "(no error)";
}

}  // namespace vexa::testing
