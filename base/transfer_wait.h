#pragma once
// Waiting for a transfer with a server, one round at a time, on the thread
// that needs its result.
//
// A transfer that moves less than 1 KB (both ways together) for the stall
// time fails: the setting "StallTimeout" (whole seconds, 30 when absent or
// not a positive number) under kNetworkSettingsKey. Only time spent blocked
// on the connection counts, never time spent handling events or in the
// caller between reads.
//
// Where MayWaitWithEvents() holds when the wait starts, each round handles
// events (timers, painting, other windows' work; the user's input waits), and
// once the transfer has lasted a second the program's progress dialog shows
// it; its cancel button ("Отмена") stops the transfer. Elsewhere (another
// thread, a page engine's callback) the rounds block for longer and show
// nothing.
//
// Stall and cancel throw EStreamError with the text the user sees; the
// caller abandons the transfer then.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/progress.h"

namespace vexa {

inline constexpr std::string_view kNetworkSettingsKey = "Software\\Tarmilon\\VexaBrowser\\Network";

// The stall time in milliseconds, read from the settings.
int64_t TransferStallMs();

class TTransferWait {
 public:
  // `host` names the server in the dialog and the errors; `sending` chooses
  // the dialog's text.
  TTransferWait(std::string host, bool sending);
  ~TTransferWait();
  TTransferWait(const TTransferWait&) = delete;
  TTransferWait& operator=(const TTransferWait&) = delete;

  // One round: checks what has `moved` so far (`total` expected, 0 when not
  // known), lets `block` wait on the connection for at most the given
  // milliseconds, then handles events and the dialog. Throws EStreamError
  // when the transfer stalled or the user cancelled it.
  void Round(int64_t moved, int64_t total, const std::function<void(int)>& block);

  bool WithEvents() const { return withEvents_; }

 private:
  std::string host_;
  bool sending_;
  bool withEvents_;
  int64_t stallMs_;
  int64_t mark_ = 0;      // bytes moved when progress was last seen
  int64_t idleMs_ = 0;    // blocked since then
  uint64_t startMs_;
  uint64_t shownMs_ = 0;  // when the dialog was last updated
  ProgressSlot dialog_;
};

}  // namespace vexa
