#pragma once
// The Windows utilities object of scripts (class vexaWindows, interface
// IvexaWindows): the user's and the computer's names, the logon check,
// file and folder dialogs, opening files and folders with their programs,
// the script-visible settings, the progress dialog, event pumping and the
// work folders with their temporary names. Work folders stay inside the
// local application-data folder: a subfolder with a ".." element is refused
// (getTempFolder, getTempFileName: an error; deleteTempFolder: false).
//
// Dialogs, progress and opening programs go through UiServices, so the same
// object works in the program's windows, in "vexa script" and in tests.
// Used on the user-interface thread.

#include <string>

#include "base/progress.h"
#include "frame/automation.h"

namespace vexa {

class TvexaWindows : public AutomationObject {
 public:
  TvexaWindows();

 private:
  ProgressSlot progress_;  // the object's dialog; closes with the object
};

// The name of the user the program runs as, and of the computer; empty when
// the system cannot tell.
std::string CurrentUserName();
std::string ComputerName();

// deleteTempFolder: the work folder `subfolder` (created when missing) is
// removed, with everything in it when `force`, else only when empty. True
// when it was removed. A subfolder that would name the local
// application-data folder itself or anything outside it is never touched
// (false).
bool DeleteWorkFolder(const std::string& subfolder, bool force);

// Registers vexaWindows with the object factory.
void RegisterWindowsAutomationClasses();

}  // namespace vexa
