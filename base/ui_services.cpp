/*
 * Implements the headless user-interface services and the global slot that decides which services
 * Ui() returns. HeadlessUiServices answers boxes and dialogs from queued answers or defaults,
 * records every request in its log, and runs posted tasks only when events are processed. PostTask
 * may come from any thread, so the task queue sits behind a mutex, and a condition variable wakes
 * WaitForTasks. Each HeadlessProgressDialog updates its owner's counters and progress log, so the
 * owner must outlive every dialog it created.
 */
#include "base/ui_services.h"

namespace vexa {

// Maps a 0-based index through a fixed list for each button set. An index out of range gives the
// first button: YesNo with index 5 gives Yes.
MsgResult ButtonResult(MsgButtons buttons, int index) {
  static const std::vector<MsgResult> kOk{MsgResult::Ok};
  static const std::vector<MsgResult> kOkCancel{MsgResult::Ok, MsgResult::Cancel};
  static const std::vector<MsgResult> kAri{MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
  static const std::vector<MsgResult> kYnc{MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
  static const std::vector<MsgResult> kYn{MsgResult::Yes, MsgResult::No};
  static const std::vector<MsgResult> kRc{MsgResult::Retry, MsgResult::Cancel};
  const std::vector<MsgResult>* set = &kOk;
  switch (buttons) {
    case MsgButtons::Ok: set = &kOk; break;
    case MsgButtons::OkCancel: set = &kOkCancel; break;
    case MsgButtons::AbortRetryIgnore: set = &kAri; break;
    case MsgButtons::YesNoCancel: set = &kYnc; break;
    case MsgButtons::YesNo: set = &kYn; break;
    case MsgButtons::RetryCancel: set = &kRc; break;
  }
  if (index < 0 || index >= static_cast<int>(set->size())) index = 0;
  return (*set)[static_cast<size_t>(index)];
}

class HeadlessProgressDialog : public IProgressDialog {
 public:
  // The dialog counts itself among the owner's open dialogs while it exists, which lets tests
  // check that every dialog was closed.
  explicit HeadlessProgressDialog(HeadlessUiServices& owner) : owner_(owner) { ++owner_.openDialogs_; }
  ~HeadlessProgressDialog() override { --owner_.openDialogs_; }
  void SetTitle(const std::string& title) override { title_ = title; }
  void SetLine(const std::string& line) override { line_ = line; }
  void SetProgress(int64_t position, int64_t maximum) override {
    ++updates_;
    owner_.progressLog_.push_back(title_ + "|" + line_ + "|" + std::to_string(position) + "/" +
                                  std::to_string(maximum));
  }
  // After CancelProgressAfter(2), cancel reads true from the second SetProgress on; with -1 it
  // stays false.
  bool CancelPressed() override { return owner_.cancelAfter_ >= 0 && updates_ >= owner_.cancelAfter_; }

 private:
  HeadlessUiServices& owner_;
  std::string title_, line_;
  int updates_ = 0;
};

MsgResult HeadlessUiServices::MessageBox(const MessageBoxRequest& request) {
  log_.push_back({"message", request.text, request.caption, request.defaultButton, request.icon});
  // A queued answer wins whatever buttons the request has; only without one does the default
  // button decide.
  if (!messageAnswers_.empty()) {
    MsgResult r = messageAnswers_.front();
    messageAnswers_.pop_front();
    return r;
  }
  return ButtonResult(request.buttons, request.defaultButton);
}

std::optional<std::string> HeadlessUiServices::FileDialog(const FileDialogRequest& request) {
  log_.push_back({"file", request.fileName, request.caption});
  // File and folder dialogs share one answer queue; when it is empty, the dialog counts as
  // cancelled.
  if (dialogAnswers_.empty()) return std::nullopt;
  auto r = dialogAnswers_.front();
  dialogAnswers_.pop_front();
  return r;
}

std::optional<std::string> HeadlessUiServices::FolderDialog(const FolderDialogRequest& request) {
  log_.push_back({"folder", request.folder, request.caption});
  if (dialogAnswers_.empty()) return std::nullopt;
  auto r = dialogAnswers_.front();
  dialogAnswers_.pop_front();
  return r;
}

bool HeadlessUiServices::OpenWithProgram(const std::string& target, const std::string& params) {
  log_.push_back({"open", target, params});
  return true;
}

std::unique_ptr<IProgressDialog> HeadlessUiServices::CreateProgressDialog(const std::string& cancelMessage) {
  log_.push_back({"progress", cancelMessage, ""});
  return std::make_unique<HeadlessProgressDialog>(*this);
}

void HeadlessUiServices::PostTask(std::function<void()> task) {
  {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
  }
  tasksPosted_.notify_all();
}

HeadlessUiServices::HeadlessUiServices() : thread_(std::this_thread::get_id()) {}

void HeadlessUiServices::ProcessEventsExceptInput() { ProcessEvents(); }

bool HeadlessUiServices::OnUiThread() { return std::this_thread::get_id() == thread_; }

void HeadlessUiServices::ProcessEvents() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(tasksMutex_);
    // The queue is swapped out under the lock, so tasks run without holding it and may post again;
    // what they post waits for the next call.
    ready.swap(tasks_);
  }
  for (auto& task : ready) task();
}

bool HeadlessUiServices::WaitForTasks(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(tasksMutex_);
    // The predicate covers spurious wake-ups and also returns at once for tasks queued before the
    // wait began.
    if (!tasksPosted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); })) return false;
  }
  ProcessEvents();
  return true;
}

void HeadlessUiServices::FinishBackgroundWork(const std::function<bool()>& stop) {
  for (;;) {
    ProcessEvents();
    if (stop && stop()) return;
    bool queued;
    {
      std::lock_guard lock(tasksMutex_);
      queued = !tasks_.empty();
    }
    // The loop ends only when nothing is queued and no BackgroundWork is pending; between checks
    // it waits up to 100 ms for a posted task.
    if (!queued && BackgroundWork::Pending() <= 0) return;
    WaitForTasks(std::chrono::milliseconds(100));
  }
}

HeadlessUiServices& DefaultHeadlessUi() {
  static HeadlessUiServices ui;
  return ui;
}

namespace {
// Read by other threads too: work finished there posts through Ui().
std::atomic<UiServices*> g_ui{nullptr};
}  // namespace

// The load is atomic because other threads call Ui() to post tasks; nullptr selects the headless
// default.
UiServices& Ui() {
  UiServices* ui = g_ui.load();
  return ui ? *ui : DefaultHeadlessUi();
}

void SetUiServices(UiServices* services) { g_ui.store(services); }

// Event handling is allowed only on the services' own thread and outside any NoEventsScope on that
// thread.
bool MayWaitWithEvents() { return !NoEventsScope::Active() && Ui().OnUiThread(); }

}  // namespace vexa
