#pragma once
// The object factory behind createObject: built-in classes by name, then
// plug-in classes, else null. Names compare without regard to case; every
// call makes a new object.
//
// Each built-in class registers itself from its own module, in that module's
// registration function, which the program calls once at start-up (see
// frame/builtin_classes.h):
//
//   void RegisterDataAutomationClasses() {
//     RegisterAutomationClass("vexaStorage", [] { return MakeRef<TvexaStorage>(); });
//   }
//
// A built-in name whose class is not registered yields null; it never falls
// through to a plug-in. Registration and creation happen on the
// user-interface thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/automation.h"
#include "frame/variant.h"

namespace vexa {

using ObjectMaker = std::function<ObjectRef()>;

// The built-in class names in the order the factory compares them.
const std::vector<std::string>& BuiltinClassNames();

// Registers (or replaces) the maker of built-in class `className`, one of
// BuiltinClassNames() except "FileSystemObject". Throws std::logic_error for
// other names. An empty maker removes the registration.
void RegisterAutomationClass(std::string_view className, ObjectMaker maker);
bool IsAutomationClassRegistered(std::string_view className);

// createObject: an Object variant holding a new object, or Null when no class
// answers the name (no error). Errors raised while constructing a built-in
// object propagate as AutomationError with the object's message.
//  - "vexaReport": the object keeps one extra reference of its own that is
//    never given up (its window lives until the program ends);
//  - "vexaTests": before it is handed out its find-function address for the
//    empty alias is set to the application base (setFindFunctionAlias);
//  - "FileSystemObject": the system's script-runtime object does not exist
//    on this platform, so the plug-in lookup runs with that name.
Variant CreateAutomationObject(std::string_view className);

// The start address of the main window (or what stands for it, such as the
// script file of the command line); consulted for each new vexaTests object.
void SetStartAddressProvider(std::function<std::string()> provider);

// The application base of a start address: up to and including "::/" when
// its lower-case form contains one (the root of a help-file container),
// else the folder part (up to and including the last "/" or "\").
std::string ApplicationBase(std::string_view startAddress);

// True for the registration switches "REGSERVER" and "UNREGSERVER" written
// after "-" or "/" in any case. Classes are never published to the system,
// so a program given one of them ends at once, before any window opens.
bool IsRegistrationSwitch(std::string_view argument);

}  // namespace vexa
