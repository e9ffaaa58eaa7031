#pragma once
// The file system object of scripts (class vexaFileSystem, interface
// IvexaFileSystem) and the program-wide instance SharedFileSystem.
//
// Every member is TFileSystemCore's (services/file_system_core.h); this
// class converts arguments and results: DOM results become XML document
// variants (null when a document could not be loaded, empty for schemes a
// member does not serve), streams become stream variants owned by the
// script, file sizes beyond 32 bits are reported as the largest 32-bit
// number. Used on the user-interface thread.

#include "services/file_system_core.h"
#include "frame/automation.h"

namespace vexa {

class TvexaFileSystem : public AutomationObject {
 public:
  TvexaFileSystem();

  TFileSystemCore& Core() { return core_; }

 private:
  TFileSystemCore core_;
};

// The instance serving the program's own code (the "vexafs:" pages, report
// windows, dictionaries). Created on first use; ReleaseSharedFileSystem()
// lets it go when the program ends (streams scripts left open are finished
// then).
TvexaFileSystem& SharedFileSystem();
void ReleaseSharedFileSystem();

// Registers vexaFileSystem with the object factory.
void RegisterServicesAutomationClasses();

}  // namespace vexa
