/*
 * Drives one supervised TNewProcess for the tray window. Start and Exit create or stop it, and
 * Tick polls it, frees it once it has finished, then closes or restarts as flags set earlier ask.
 * CheckMarkers turns a marker file into an exit or a restart. Errors wait in pending_error_ until
 * the next Tick hands them out once.
 */
#include "runner/runner_controller.h"

namespace vexa::runner {

TRunnerController::TRunnerController(TProcessSettings child, TMarkerFiles markers, std::string program_missing)
    : child_(std::move(child)), markers_(std::move(markers)), program_missing_(std::move(program_missing)) {}

TRunnerController::~TRunnerController() = default;

void TRunnerController::Start() {
  if (process_) return;
  if (!program_missing_.empty()) {
    pending_error_ = program_missing_;
    return;
  }
  process_ = std::make_unique<TNewProcess>(child_);
}

void TRunnerController::Stop() {
  if (process_) process_->RequestStop();
}

bool TRunnerController::Exit() {
  if (!process_) return true;
  close_when_stopped_ = true;
  // An exit cancels a restart that a marker asked for earlier.
  restart_when_stopped_ = false;
  process_->RequestStop();
  return false;
}

TRunnerController::TTick TRunnerController::Tick() {
  TTick tick;
  if (process_) {
    const bool finished = process_->Finished();
    tick.start_enabled = finished;
    tick.stop_enabled = !finished;
    if (finished) {
      // Read before reset, which destroys the object that holds the error.
      const std::string error = process_->LastError();
      if (!error.empty()) pending_error_ = error;
      process_.reset();
      if (close_when_stopped_) {
        tick.close_window = true;
      } else if (restart_when_stopped_) {
        restart_when_stopped_ = false;
        Start();
        // A restart that Start refuses leaves no process, so the menu offers Start again.
        tick.start_enabled = process_ == nullptr;
        tick.stop_enabled = process_ != nullptr;
      }
    }
  }
  if (close_now_) tick.close_window = true;
  tick.error = std::move(pending_error_);
  pending_error_.clear();
  return tick;
}

TMarkerAction TRunnerController::CheckMarkers() {
  if (!watching_markers_) return TMarkerAction::None;
  // Stop is looked at before restart, so when both markers are present only stop acts.
  if (TakeMarker(markers_.stop_path)) {
    watching_markers_ = false;
    if (!Exit()) return TMarkerAction::Stop;
    close_now_ = true;
    return TMarkerAction::Stop;
  }
  if (TakeMarker(markers_.restart_path)) {
    watching_markers_ = false;
    if (process_) {
      restart_when_stopped_ = true;
      process_->RequestStop();
    }
    return TMarkerAction::Restart;
  }
  return TMarkerAction::None;
}

}  // namespace vexa::runner
