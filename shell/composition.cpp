/*
 * Connects the workstation's automation classes and shared hidden windows to its browser windows.
 * Report automation opens pages through one function-local browser adapter. ComposeProgram
 * registers the classes before it creates the search window and the code editor dialog.
 */
#include "shell/composition.h"

#include "dicts/ui/coder_form.h"
#include "frame/builtin_classes.h"
#include "report/window/find_form.h"
#include "report/window/vexaReport.h"
#include "shell/BrowUnit.h"

namespace vexa {
namespace {

class TBrowserPageWindows : public IPageWindows {
 public:
  // Maps the page-level flag bits to browser-window bits one at a time; any bit not listed here is
  // dropped.
  std::string OpenPage(const std::string& address, const std::string& data, int flags) override {
    int windowFlags = 0;
    if (flags & pwWait) windowFlags |= bwWaitClose;
    if (flags & pwShow) windowFlags |= bwShow;
    if (flags & pwRememberPlacement) windowFlags |= bwRememberPlacement;
    return OpenBrowserWindow(QString::fromStdString(address), data, windowFlags, nullptr);
  }
};

}  // namespace

IPageWindows& ProgramPageWindows() {
  static TBrowserPageWindows windows;
  return windows;
}

void ComposeProgram() {
  RegisterBuiltinAutomationClasses();
  RegisterReportAutomationClasses(&ProgramPageWindows());
  CreateSearchWindow();
  CreateCodeEditorDialog();
}

}  // namespace vexa
