#pragma once
// The program's UiServices: message and confirmation boxes, file and folder
// dialogs, the shared progress dialog and opening files with the user's
// program, each owned by the active window so that modality is right.

#include "base/ui_services.h"

namespace vexa {

class QtUiServices : public UiServices {
 public:
  MsgResult MessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> FolderDialog(const FolderDialogRequest& request) override;
  bool OpenWithProgram(const std::string& target, const std::string& params) override;
  void ProcessEvents() override;
  void ProcessEventsExceptInput() override;
  // The application's thread (false without an application).
  bool OnUiThread() override;
  std::unique_ptr<IProgressDialog> CreateProgressDialog(const std::string& cancelMessage) override;
  // The posted event only starts a zero timer on the application's thread;
  // the task runs from that timer, so it may open dialogs or wait for a page.
  void PostTask(std::function<void()> task) override;
};

// "Описание|*.a;*.b|Описание|*.c" as Qt's name filters.
std::string QtNameFilters(const std::string& filter);

}  // namespace vexa
