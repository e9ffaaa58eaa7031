#pragma once
// The signs object of scripts (class vexaSigns, interface IvexaSigns).
//
// Pages create it and call it where hashes and signatures of strings would be
// asked for; this program does no signing of its own, so every member gives
// its empty or negative answer at once: no argument is read, no file or
// network is touched, nothing fails.

#include "frame/automation.h"

namespace vexa {

class TvexaSigns : public AutomationObject {
 public:
  TvexaSigns();
};

// Registers vexaSigns with the object factory.
void RegisterSignsAutomationClasses();

}  // namespace vexa
