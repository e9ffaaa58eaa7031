#pragma once
// TNewProcess: one supervised child on a worker thread of its own. The
// worker starts the child, restarts it when it ends by itself, and on a
// stop request asks it to end through its standard input, then signals it,
// then kills it. It owns the child's pipes and its TReadThread.

#include "runner/restart_backoff.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vexa::runner {

struct TProcessSettings {
  std::vector<std::string> argv;   // program and arguments; no shell involved
  std::string working_folder = ".";
  std::string stop_text = "quit\r\n";
  // 0: a child that ends by itself ends the worker; otherwise the pause
  // before it is started again (growing for a child that keeps dying).
  int64_t restart_delay_ms = 10;
  // The stop request: how long the child may take after the stop text,
  // after the polite signal (SIGTERM to its process group) and after the
  // kill (SIGKILL to the group).
  int64_t stop_wait_ms = 10000;
  int64_t close_wait_ms = 1000;
  int64_t kill_wait_ms = 1000;
  TBackoffPolicy backoff;  // its restart_delay_ms is taken from above
};

class TNewProcess {
 public:
  // Starts the worker at once. SIGPIPE is blocked on the worker thread, so a
  // child that closed its input cannot end the runner.
  explicit TNewProcess(TProcessSettings settings);
  // Asks the worker to stop and waits until it has (the child stopped).
  ~TNewProcess();
  TNewProcess(const TNewProcess&) = delete;
  TNewProcess& operator=(const TNewProcess&) = delete;

  // Asks the worker to stop the child and end; returns at once. Safe from
  // any thread, any number of times.
  void RequestStop();
  // True once the worker has ended: the child stopped, could not be
  // started, or ended by itself with no restart asked for.
  bool Finished() const { return finished_.load(); }
  // Waits up to `ms` for Finished(); returns it.
  bool WaitFinished(int64_t ms) const;

  // How many times a child was started.
  int Starts() const { return starts_.load(); }
  // The running child's process id, or 0.
  pid_t ChildPid() const { return pid_.load(); }
  // Why the child could not be started ("" when it could).
  std::string LastError() const;
  // How the last child ended, as waitpid reported it (-1 before any end).
  int LastWaitStatus() const { return wait_status_.load(); }

 private:
  void Run();
  bool WaitStop(int64_t ms);                  // true when a stop was requested
  bool WaitChild(int pidfd, pid_t pid, int64_t ms);  // true when it ended (reaped)
  void StopChild(int pidfd, pid_t pid, int stdin_fd);

  TProcessSettings settings_;
  int stop_fd_;
  std::atomic<bool> finished_{false};
  std::atomic<int> starts_{0};
  std::atomic<pid_t> pid_{0};
  std::atomic<int> wait_status_{-1};
  mutable std::mutex mutex_;
  std::string last_error_;
  std::thread thread_;
};

// The runner's child: the program found for `program` (see FindProgram),
// with the argument "runner.cfg", working folder ".", stop text "quit" with
// CR LF and a restart delay of 10 ms.
TProcessSettings RunnerChildSettings(const std::string& program_path);

}  // namespace vexa::runner
