#pragma once
// Starting one supervised child: an argument vector (never a shell), a
// working folder, and pipes for its standard input and for its output.
// Standard output and standard error share one pipe, so a single reader
// keeps the child from ever blocking on a full pipe.

#include <string>
#include <sys/types.h>
#include <vector>

namespace vexa::runner {

struct TSpawnedChild {
  pid_t pid = -1;
  int stdin_fd = -1;   // our end of the child's standard input (non-blocking)
  int output_fd = -1;  // our end of the child's standard output and error
  std::string error;   // why it could not be started, when pid is -1
};

// Starts `argv[0]` with `argv` in `working_folder`. The child runs in a
// process group of its own (so that it and what it starts can be signalled
// together) and is killed when the thread that started it ends
// (PR_SET_PDEATHSIG), so a runner that dies leaves no orphan. Every other
// descriptor of this process is closed in the child. A program that cannot
// be run (missing, not executable, bad folder) is reported in `error` with
// no child left behind. The caller owns the descriptors and reaps the pid.
TSpawnedChild SpawnChild(const std::vector<std::string>& argv, const std::string& working_folder);

// Finds a program the way the runner looks for its child: a name with "/"
// is taken as it stands (relative to the current folder); a bare name is
// looked for beside the runner's executable, then in the current folder,
// then along PATH. "" when no executable file is found.
std::string FindProgram(const std::string& name, const std::string& exe_folder);

// What to tell the user when `name` cannot be the runner's child; "" when
// FindProgram finds it. A file of that name where FindProgram looks first
// that cannot run (a folder, a file without the right to run it) is named
// as such; otherwise the program is not found.
std::string ProgramProblem(const std::string& name, const std::string& exe_folder);

}  // namespace vexa::runner
