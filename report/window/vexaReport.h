#pragma once
// vexaReport: the automation object through which a page opens and drives
// one report window (report_form.h). Each object owns its window, created
// hidden with the object and freed with it; the object factory keeps one
// reference of its own to every report object, so both stay until the
// program ends. Callbacks get the `Context` object as their first argument.
//
// Threads: the user-interface thread. The window needs the program's widget
// application: without one, creating the object fails with a message.

#include <memory>
#include <string>

#include "base/page_windows.h"
#include "frame/automation.h"

namespace vexa {

class TReportForm;

class TvexaReport : public AutomationObject {
 public:
  // `pages`: the program's page windows, handed to the window (null: none).
  explicit TvexaReport(IPageWindows* pages = nullptr);
  ~TvexaReport() override;

  TReportForm& Form() { return *form_; }

 private:
  void BindWindow();
  void BindCallbacks();
  void BindData();
  void AfterSave(bool automatic);

  std::unique_ptr<TReportForm> form_;
  ScriptFunctionPtr onMenuClicked_, onPopupClicked_, onAfterSave_, onClose_;
  Variant context_ = Variant::Null();
  int32_t saveArgument_ = 0;
};

// Registers "vexaReport"; every object's window opens its pages in `pages`
// (not owned; it must live as long as the program's objects).
void RegisterReportAutomationClasses(IPageWindows* pages);

}  // namespace vexa
