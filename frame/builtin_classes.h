#pragma once
// Registration of every built-in automation class linked into the program.
//
// A module that implements classes defines one registration function that
// calls RegisterAutomationClass for each of them, and names it in its
// CMakeLists.txt:
//
//   vexa_automation_classes(vexa_data RegisterDataAutomationClasses)
//
// The build collects these into the library vexa_builtin_classes, whose
// RegisterBuiltinAutomationClasses() calls them all. Programs (the browser,
// the command line) call it once at start-up, before the first object is
// created; linking the library pulls in every registered module, so nothing
// depends on static initialisers being linked.

namespace vexa {

// Calls every module's registration function; later calls do nothing.
void RegisterBuiltinAutomationClasses();

}  // namespace vexa
