#pragma once
// The runner's rules between its window and the supervised child: the
// start, stop and exit commands of the tray menu, the 200 ms tick that
// keeps the menu in step and frees a finished process object, and the
// one-second look at the marker files. The window owns one controller and
// calls it from the user-interface thread only.

#include "runner/NewProcess.h"
#include "runner/marker_files.h"

#include <functional>
#include <memory>
#include <string>

namespace vexa::runner {

enum class TMarkerAction { None, Stop, Restart };

class TRunnerController {
 public:
  // `child` describes every child the controller starts. When the program
  // itself was not found (`program_missing`, the text for the user), a
  // start only reports that.
  TRunnerController(TProcessSettings child, TMarkerFiles markers, std::string program_missing = {});
  ~TRunnerController();

  // "Запустить": starts a process object when there is none.
  void Start();
  // "Остановить": asks the process object to stop; returns at once.
  void Stop();
  // A process object exists (the child runs, starts or is stopping).
  bool Supervising() const { return process_ != nullptr; }

  // "Выход" once confirmed (or with nothing to confirm): true when the
  // window may close now; false when it closes after the child stopped
  // (a later Tick says so).
  bool Exit();

  struct TTick {
    bool start_enabled = true;
    bool stop_enabled = false;
    bool close_window = false;
    std::string error;  // a start that failed, to be shown once
  };
  // The 200 ms tick.
  TTick Tick();

  // The one-second look at the marker files. The first marker found is
  // acted on and the watch ends: later markers are left for the next
  // runner. ".stop" stops the child and asks for the window to close once
  // it has stopped (Tick's close_window, or at once without a child);
  // ".restart" stops the child and starts a new one after it has ended.
  TMarkerAction CheckMarkers();
  bool WatchingMarkers() const { return watching_markers_; }

  // The current process object, for tests and the benchmark.
  const TNewProcess* Process() const { return process_.get(); }

 private:
  TProcessSettings child_;
  TMarkerFiles markers_;
  std::string program_missing_;
  std::unique_ptr<TNewProcess> process_;
  bool close_when_stopped_ = false;
  bool restart_when_stopped_ = false;
  bool close_now_ = false;
  bool watching_markers_ = true;
  std::string pending_error_;
};

}  // namespace vexa::runner
