#include "base/transfer_wait.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/settings.h"
#include "base/stream.h"
#include "base/work_folders.h"

namespace vexa {
namespace {

constexpr int64_t kProgressBytes = 1024;
constexpr int32_t kDefaultStallSeconds = 30;
constexpr uint64_t kDialogAfterMs = 1000;
// Short rounds keep the windows painting while a transfer waits; without
// events there is nothing to do between rounds but check the stall time.
constexpr int kRoundWithEventsMs = 20;
constexpr int kRoundMs = 500;
// The dialog's bar moves a few times a second, not every round.
constexpr uint64_t kDialogUpdateMs = 250;

}  // namespace

int64_t TransferStallMs() {
  const int32_t seconds = ParseIntDef(TSettingsStore::Default().GetValue(kNetworkSettingsKey, "StallTimeout"), 0);
  return int64_t{seconds > 0 ? seconds : kDefaultStallSeconds} * 1000;
}

TTransferWait::TTransferWait(std::string host, bool sending)
    : host_(std::move(host)),
      sending_(sending),
      withEvents_(MayWaitWithEvents()),
      stallMs_(TransferStallMs()),
      startMs_(TickCount()) {}

TTransferWait::~TTransferWait() = default;

void TTransferWait::Round(int64_t moved, int64_t total, const std::function<void(int)>& block) {
  if (moved - mark_ >= kProgressBytes) {
    mark_ = moved;
    idleMs_ = 0;
  }
  if (idleMs_ >= stallMs_) {
    throw EStreamError("Сервер " + host_ + " не отвечает " + std::to_string(stallMs_ / 1000) +
                       " с. Передача данных прервана");
  }
  const int roundMs = withEvents_ ? kRoundWithEventsMs : kRoundMs;
  const uint64_t before = TickCount();
  block(static_cast<int>(std::min<int64_t>(roundMs, stallMs_ - idleMs_)));
  idleMs_ += static_cast<int64_t>(TickCount() - before);
  if (!withEvents_) return;

  const uint64_t now = TickCount();
  if (!dialog_ && now - startMs_ >= kDialogAfterMs) {
    dialog_ = Ui().CreateProgressDialog("Отмена");
    dialog_->SetTitle("Обмен данными с сервером");
    dialog_->SetLine((sending_ ? "Отправка данных на сервер " : "Получение данных с сервера ") + host_);
    shownMs_ = 0;
  }
  if (!dialog_) {
    // A click on the window the transfer serves waits until it is over.
    Ui().ProcessEventsExceptInput();
    return;
  }
  if (now - shownMs_ >= kDialogUpdateMs) {
    shownMs_ = now;
    dialog_->SetProgress(total > 0 ? std::min(moved, total) : moved, total);
  }
  // The dialog is modal: the user's input reaches it and nothing else.
  Ui().ProcessEvents();
  if (dialog_->CancelPressed()) {
    dialog_.reset();
    throw EStreamError("Передача данных с сервером " + host_ + " прервана пользователем");
  }
}

}  // namespace vexa
