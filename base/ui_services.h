#pragma once
// Everything the core needs from the user goes through UiServices: message
// and confirmation boxes, file and folder dialogs, the progress dialog,
// opening a file or folder with its program, and pumping events.
//
// The program installs the Qt implementation at start-up; the command line
// and the tests use HeadlessUiServices, whose answers can be set in advance
// and which records what it was asked. Calls come from the user-interface
// thread only, except PostTask.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexa {

enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Error, Question, Warning, Information };
// Numeric values are those scripts and message-box flags use.
enum class MsgResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  int defaultButton = 0;  // 0-based index among the buttons
  // Words on the buttons in their order, in place of the standard ones
  // ("Да", "Нет", "Отмена"...) where a question needs its own; ignored
  // unless there is one for every button.
  std::vector<std::string> buttonCaptions;
};

// The result a box gives for its `index`-th button (0-based).
MsgResult ButtonResult(MsgButtons buttons, int index);

struct FileDialogRequest {
  std::string fileName;      // preset name
  std::string filter;        // "description|mask|description|mask..."
  std::string defaultExt;
  std::string caption;
  bool save = false;         // save dialog (asks before overwriting)
};

struct FolderDialogRequest {
  std::string folder;  // preselected when not empty
  std::string caption;
  bool canCreate = true;
};

// One shown progress dialog; closed when destroyed.
class IProgressDialog {
 public:
  virtual ~IProgressDialog() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetLine(const std::string& line) = 0;
  virtual void SetProgress(int64_t position, int64_t maximum) = 0;
  // True once the user has pressed the cancel button.
  virtual bool CancelPressed() = 0;
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual MsgResult MessageBox(const MessageBoxRequest& request) = 0;
  // The chosen path, or nothing when cancelled.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> FolderDialog(const FolderDialogRequest& request) = 0;
  // Opens a file, folder or address with the program the desktop associates
  // with it. False when nothing could be started.
  virtual bool OpenWithProgram(const std::string& target, const std::string& params) = 0;
  // Handles pending user-interface events.
  virtual void ProcessEvents() = 0;
  // The same, except the user's input, which stays queued for a later
  // ProcessEvents: work that keeps timers and painting going while it waits
  // but must not be re-entered by a click on the window it serves.
  virtual void ProcessEventsExceptInput() = 0;
  // True on the thread whose events ProcessEvents handles; only there may
  // work handle events or show dialogs while it waits.
  virtual bool OnUiThread() = 0;
  // Shows a modal progress dialog whose cancel button shows `cancelMessage`.
  virtual std::unique_ptr<IProgressDialog> CreateProgressDialog(const std::string& cancelMessage) = 0;
  // Hands `task` to the user-interface thread, which runs it later from its
  // event loop, each task on its own (never from inside another task): work
  // finished on another thread calling back into scripts. The one member
  // that may be called from any thread.
  virtual void PostTask(std::function<void()> task) = 0;
};

// Work under way on another thread that will post a task back when done
// (a background HTTP request). Hosts without an event loop of their own
// keep delivering tasks while any is pending, so its callback still runs.
// Create and destroy on the user-interface thread.
class BackgroundWork {
 public:
  BackgroundWork() { ++count_; }
  ~BackgroundWork() { --count_; }
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;
  static int Pending() { return count_; }

 private:
  static inline std::atomic<int> count_{0};
};

// While one exists on a thread, work there that waits for something outside
// (a transfer with a server) blocks without handling events: inside a page
// engine's callback a nested event loop hangs the engine.
class NoEventsScope {
 public:
  NoEventsScope() { ++depth_; }
  ~NoEventsScope() { --depth_; }
  NoEventsScope(const NoEventsScope&) = delete;
  NoEventsScope& operator=(const NoEventsScope&) = delete;
  static bool Active() { return depth_ > 0; }

 private:
  static inline thread_local int depth_ = 0;
};

// The services in use; HeadlessUiServices until the program installs others.
UiServices& Ui();
// True when the calling thread may handle events and show dialogs while it
// waits: the services' user-interface thread, outside any NoEventsScope.
bool MayWaitWithEvents();
// Installs `services` (not owned; nullptr restores the headless default).
void SetUiServices(UiServices* services);

// Non-interactive services. Without prepared answers, message boxes answer
// with their default button, dialogs are cancelled, and opening a program
// succeeds without starting anything (it is recorded). Posted tasks wait in
// a queue that ProcessEvents() empties.
class HeadlessUiServices : public UiServices {
 public:
  struct Record {
    std::string kind;     // "message", "file", "folder", "open", "progress"
    std::string text;     // text, caption or path asked about
    std::string caption;
    int defaultButton = 0;              // message boxes
    MsgIcon icon = MsgIcon::None;       // message boxes
  };

  MsgResult MessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> FolderDialog(const FolderDialogRequest& request) override;
  bool OpenWithProgram(const std::string& target, const std::string& params) override;
  HeadlessUiServices();
  // Runs the tasks posted so far (not those they post themselves).
  void ProcessEvents() override;
  // There is no user input: the same as ProcessEvents.
  void ProcessEventsExceptInput() override;
  // The thread that made the services.
  bool OnUiThread() override;
  std::unique_ptr<IProgressDialog> CreateProgressDialog(const std::string& cancelMessage) override;
  void PostTask(std::function<void()> task) override;

  // Waits up to `timeout` for a posted task and runs what is queued; false
  // when none came.
  bool WaitForTasks(std::chrono::milliseconds timeout);
  // Delivers posted tasks until no background work is pending and none is
  // queued, or until `stop` says so: the end of a host without an event loop.
  void FinishBackgroundWork(const std::function<bool()>& stop = nullptr);

  // Answers used in order, one per question of that kind.
  void QueueMessageAnswer(MsgResult answer) { messageAnswers_.push_back(answer); }
  void QueueDialogAnswer(std::optional<std::string> path) { dialogAnswers_.push_back(std::move(path)); }
  // Progress dialogs report cancel after this many updates (-1: never).
  void CancelProgressAfter(int updates) { cancelAfter_ = updates; }

  const std::vector<Record>& Log() const { return log_; }
  std::vector<Record>& Log() { return log_; }
  // Progress texts seen, as "title|line|position/maximum".
  const std::vector<std::string>& ProgressLog() const { return progressLog_; }
  int OpenProgressDialogs() const { return openDialogs_; }

 private:
  friend class HeadlessProgressDialog;
  std::deque<MsgResult> messageAnswers_;
  std::deque<std::optional<std::string>> dialogAnswers_;
  std::vector<Record> log_;
  std::vector<std::string> progressLog_;
  int cancelAfter_ = -1;
  int openDialogs_ = 0;
  std::mutex tasksMutex_;
  std::condition_variable tasksPosted_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id thread_;
};

// The headless instance behind Ui() when nothing else is installed.
HeadlessUiServices& DefaultHeadlessUi();

}  // namespace vexa
