#pragma once
// Scope guards for the grid's paired calls. Each one makes the opening call
// when it is constructed and the matching closing call when its scope ends,
// on every exit path: a normal return, an early return, or an exception
// thrown by anything in between (a handler, a dictionary, an allocation).
//
//   TUpdateGuard     BeginUpdate / EndUpdate: no painting or pagination
//                    inside; the outermost guard paginates and repaints once.
//   TUndoGroupGuard  BeginUndoGroup / EndUndoGroup: everything recorded
//                    inside is one undo step. An exception does not roll the
//                    changes made so far back: the group is closed over what
//                    was done, so one Undo takes it all away again.
//   TUndoSuspension  SuspendUndo / ResumeUndo: nothing inside is recorded.
//
// Guards nest like the calls they pair. Where an update and an undo group are
// both wanted, declare the update guard first, so that the group is closed
// before the update ends and repaints.
//
// The closing call may itself throw (EndUpdate runs the grid's invalidation
// handler). On a normal exit that exception propagates, as from a plain
// call. While another exception is already unwinding the scope it is dropped:
// the first failure is the one the caller sees, and a second one in flight
// would end the program. EndUpdate lowers its counter before the handler
// runs, so the grid leaves update mode even then.
//
// Not copyable or movable; the grid must outlive the guard.

#include <exception>

#include "editor/model/fastgrids.h"

namespace vexa {

template <void (TFastGrid::*Begin)(), void (TFastGrid::*End)()>
class TGridCallPair {
 public:
  explicit TGridCallPair(TFastGrid& grid) : grid_(grid) { (grid_.*Begin)(); }
  ~TGridCallPair() noexcept(false) {
    if (std::uncaught_exceptions() == unwinding_) {
      (grid_.*End)();
      return;
    }
    try {
      (grid_.*End)();
    } catch (...) {
      // The exception already unwinding this scope is the one that counts.
    }
  }
  TGridCallPair(const TGridCallPair&) = delete;
  TGridCallPair& operator=(const TGridCallPair&) = delete;

 private:
  TFastGrid& grid_;
  // Exceptions in flight when the scope opened: a guard built inside a
  // destructor that runs during unwinding still closes normally.
  const int unwinding_ = std::uncaught_exceptions();
};

using TUpdateGuard = TGridCallPair<&TFastGrid::BeginUpdate, &TFastGrid::EndUpdate>;
using TUndoGroupGuard = TGridCallPair<&TFastGrid::BeginUndoGroup, &TFastGrid::EndUndoGroup>;
using TUndoSuspension = TGridCallPair<&TFastGrid::SuspendUndo, &TFastGrid::ResumeUndo>;

}  // namespace vexa
