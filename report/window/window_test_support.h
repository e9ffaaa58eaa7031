#pragma once
// Shared by the report window tests: one widget application for the test
// program, fixtures copied into a fresh folder per test, the headless answers
// of message boxes, and waiting with a deadline.

#include <QString>
#include <functional>
#include <string>

#include "base/testing/test_files.h"
#include "base/ui_services.h"

namespace vexa {
class TFastGridWidget;
class TFastRepGrid;
}  // namespace vexa

namespace vexa::testing {

// testdata/window/NAME
std::string WindowFixture(const std::string& name);
// A new empty folder for the running test.
std::string TestFolder(const std::string& name);
// Types `text` into a cell as a user does: the first key opens the editor,
// which has the focus for the others; Enter commits.
void TypeInto(TFastGridWidget& widget, int col, int row, const QString& text);
// The text a cell shows, "<none>" without a cell.
std::string CellText(TFastRepGrid& grid, int col, int row);
// Where a test keeps a picture of a window for a look: the build folder's
// screenshots/NAME (the folder is made).
std::string Screenshot(const std::string& name);
// Pumps events until `done` or the deadline.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Headless message boxes for the length of a test; records what was asked.
// The windows' settings that earlier tests wrote are forgotten first.
class TScopedHeadlessUi {
 public:
  TScopedHeadlessUi();
  ~TScopedHeadlessUi() { SetUiServices(nullptr); }
  // The texts of the message boxes shown so far.
  std::vector<std::string> Messages() const;
  HeadlessUiServices ui;
};

}  // namespace vexa::testing
