#pragma once
// What a report window offers the main window's close check: whether it has
// unsaved changes, and closing it after saving or dropping them. Report
// windows implement it; the main window asks every open window that does.

#include <string>
#include <vector>

#include "base/ui_services.h"

namespace vexa {

// The question a window with unsaved changes asks before it closes, and the
// main window before it closes such windows: "Сохранить изменения?" with
// Yes, No and Cancel; `reports`, when given, lists the forms with unsaved
// changes below the question (a window names its own form, the main
// window's check every form with unsaved changes).
MsgResult AskToSaveChanges(const std::vector<std::string>& reports = {});

class IReportWindow {
 public:
  virtual ~IReportWindow() = default;
  // True when the window has nothing unsaved.
  virtual bool IsSaved() = 0;
  // What the user calls the window's form (its caption).
  virtual std::string ReportCaption() = 0;
  // With unsaved changes: drop them when `discardChanges`, else save them
  // first; then close the window. False when the window stays open with its
  // changes (the save failed, and the user was told, or was cancelled).
  virtual bool CloseReport(bool discardChanges) = 0;
};

}  // namespace vexa
