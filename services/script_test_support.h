#pragma once
// Tests that drive service objects the way a page does: a JavaScript file
// run by "vexa script" as a child process, with the test's environment; and
// the message a call of an object fails with.

#include <string>
#include <vector>

#include "frame/automation.h"

namespace vexa::testing {

struct ScriptRun {
  int status = -1;  // the exit status; -1 when the program could not run
  std::string out, err;
};

// The "vexa" program of this build ("" when it was not built).
std::string VexaProgram();

// Runs "vexa script <arguments...>" and waits for it. `environment` adds
// "NAME=value" entries to the test's own.
ScriptRun RunVexaScript(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {});

// Gives the running test a fresh folder of its own (returned, without a
// trailing "/") and, below it, its own settings files and application-data
// folder, so that the tests of one program can run at the same time. Call
// it before anything reads the settings; scripts the test runs inherit it.
std::string IsolateThisTest();

// The description of the error `member` fails with, "(no error)" when the
// call succeeds.
std::string CallError(AutomationObject& object, const std::string& member, std::vector<Variant> args);

}  // namespace vexa::testing
