#pragma once
// The backups object of scripts (class vexaBackups, interface
// IvexaBackups): whether a backup is needed, writing one dated ZIP file of
// the files matched by up to four masks, listing and extracting ZIP files.
// The work is services/backups/backup_archive.h's.

#include "frame/automation.h"

namespace vexa {

class TvexaBackups : public AutomationObject {
 public:
  TvexaBackups();
};

// Registers vexaBackups with the object factory.
void RegisterBackupsAutomationClasses();

}  // namespace vexa
