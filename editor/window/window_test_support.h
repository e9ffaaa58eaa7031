#pragma once
// Shared by the report window tests: one widget application for the test
// program, fixtures copied into a fresh folder per test, the headless answers
// of message boxes, and waiting with a deadline.

#include <functional>
#include <string>

#include "base/testing/test_files.h"
#include "base/ui_services.h"

namespace vexa::testing {

// testdata/window/NAME
std::string WindowFixture(const std::string& name);
// A new empty folder for the running test.
std::string TestFolder(const std::string& name);
// Pumps events until `done` or the deadline.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Headless message boxes for the length of a test; records what was asked.
class TScopedHeadlessUi {
 public:
  TScopedHeadlessUi() { SetUiServices(&ui); }
  ~TScopedHeadlessUi() { SetUiServices(nullptr); }
  // The texts of the message boxes shown so far.
  std::vector<std::string> Messages() const;
  HeadlessUiServices ui;
};

}  // namespace vexa::testing
