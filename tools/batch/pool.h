#pragma once
// The bounded worker pool of the batch commands. Each company runs in a
// child process of its own (the program itself, started with an argument
// vector, never through a shell): the core objects are made for one thread,
// and a company that crashes the core must not take the others with it.
//
// At most `workers` children run at once; their standard output is
// collected whole and handed to `done` in the order the jobs finish.

#include <functional>
#include <string>
#include <vector>

namespace vexa::batch {

struct TJobResult {
  size_t index = 0;      // the job's place in the list given
  int exitCode = 0;      // the child's exit status; 128 + signal when killed
  std::string output;    // what it wrote on standard output
};

// Runs every argument vector (argv[0] is the program to start) with at most
// `workers` at a time; `done` is called on the calling thread, once per job.
// Raises std::runtime_error only when no child can be started at all.
void RunJobs(const std::vector<std::vector<std::string>>& jobs, unsigned workers,
             const std::function<void(const TJobResult&)>& done);

// The program's own executable, for the children.
std::string SelfExecutable();

}  // namespace vexa::batch
