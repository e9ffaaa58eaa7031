#pragma once
// Everything the core needs from the user goes through UiServices: message
// and confirmation boxes, file and folder dialogs, the progress dialog,
// opening a file or folder with its program, and pumping events.
//
// The program installs the Qt implementation at start-up; the command line
// and the tests use HeadlessUiServices, whose answers can be set in advance
// and which records what it was asked. Calls come from the user-interface
// thread only.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
  // Shows a modal progress dialog whose cancel button shows `cancelMessage`.
  virtual std::unique_ptr<IProgressDialog> CreateProgressDialog(const std::string& cancelMessage) = 0;
};

// The services in use; HeadlessUiServices until the program installs others.
UiServices& Ui();
// Installs `services` (not owned; nullptr restores the headless default).
void SetUiServices(UiServices* services);

// Non-interactive services. Without prepared answers, message boxes answer
// with their default button, dialogs are cancelled, and opening a program
// succeeds without starting anything (it is recorded).
class HeadlessUiServices : public UiServices {
 public:
  struct Record {
    std::string kind;     // "message", "file", "folder", "open", "progress"
    std::string text;     // text, caption or path asked about
    std::string caption;
  };

  MsgResult MessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> FolderDialog(const FolderDialogRequest& request) override;
  bool OpenWithProgram(const std::string& target, const std::string& params) override;
  void ProcessEvents() override {}
  std::unique_ptr<IProgressDialog> CreateProgressDialog(const std::string& cancelMessage) override;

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
};

// The headless instance behind Ui() when nothing else is installed.
HeadlessUiServices& DefaultHeadlessUi();

}  // namespace vexa
