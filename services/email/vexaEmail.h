#pragma once
// The e-mail object of scripts (class vexaEmail, interface IvexaEmail): the
// message file, opening it in the user's mail program, sending over SMTP,
// handing the message to the desktop's mail client (xdg-email), GnuPG
// encryption and decryption, and copying files with messages for the user.

#include <string>

#include "frame/automation.h"

namespace vexa {

class TvexaEmail : public AutomationObject {
 public:
  TvexaEmail();
};

// False when the user's setting "Software\Tarmilon\VexaBrowser\Internet" /
// "WorkOffline" is "1" (the program set to work offline), else true.
bool IsOnline();

// copyFile: copies `source` to `destination` (replaced safely, its folders
// made). Each failure is shown in a message box and gives false.
bool CopyFileWithMessages(const std::string& source, const std::string& destination);

// Registers vexaEmail with the object factory.
void RegisterEmailAutomationClasses();

}  // namespace vexa
