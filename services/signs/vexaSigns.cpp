/*
 * Builds the signs script object with four members bound to lambdas that ignore their arguments
 * and return an empty string, false or zero; each creation by name makes a fresh object.
 */
#include "services/signs/vexaSigns.h"

#include "frame/object_factory.h"

namespace vexa {

TvexaSigns::TvexaSigns() : AutomationObject("vexaSigns") {
  Bind("MakeHash", [](CallArgs&) { return Variant(std::string()); });
  Bind("SignString", [](CallArgs&) { return Variant(std::string()); });
  Bind("TestStringSignLocaly", [](CallArgs&) { return Variant(false); });
  Bind("TestStringSignRemotly", [](CallArgs&) { return Variant(int32_t{0}); });
}

void RegisterSignsAutomationClasses() {
  RegisterAutomationClass("vexaSigns", [] { return MakeRef<TvexaSigns>(); });
}

}  // namespace vexa
