/*
 * Provides the report window tests with paths to fixtures, fresh per-test folders and screenshot
 * files, and types into grid cells with key clicks as a user would. A static initializer, run when
 * the program starts, points the user settings folder at a folder of the running process's own.
 * TScopedHeadlessUi first deletes the stored settings of two windows, then installs its recorder
 * as the UI services until it is destroyed.
 */
#include "report/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "base/settings.h"
#include "base/testing/test_files.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/ui/grid_widget.h"
#include "editor/ui/inplace_editors.h"
#include "base/testing/test_locations.h"

namespace vexa::testing {

std::string WindowFixture(const std::string& name) { return vexa::testing::TestDataDir() + "/window/" + name; }

std::string TestFolder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The folder name joins the running test's name (or "none" outside a test) with `name`. For
  // example, test X asking for "data" gets report_window/X-data, so no two tests of one program
  // share a folder.
  return FreshFolder("report_window/" + std::string(info ? info->name() : "none") + "-" + name);
}

void TypeInto(TFastGridWidget& w, int col, int row, const QString& text) {
  w.MoveTo(col, row);
  QTest::keyClicks(&w, text.left(1));
  ASSERT_NE(w.Editor(), nullptr);
  QTest::keyClicks(w.Editor()->Widget(), text.mid(1));
  QTest::keyClick(w.Editor()->Widget(), Qt::Key_Return);
}

std::string CellText(TFastRepGrid& grid, int col, int row) {
  TFastRepRange* cell = RepRangeAt(grid, col, row);
  return cell ? cell->text : "<none>";
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

std::string Screenshot(const std::string& name) {
  const std::string folder = BinaryDir() + "/screenshots";
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

namespace {

// The cases of one test program run as processes side by side: each keeps
// its windows' settings in a folder of its own, or one case's close would
// write over what another has just written and reads back.
[[maybe_unused]] const bool kOwnSettingsFolder = [] {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string base = config && *config ? config : std::filesystem::temp_directory_path().string();
  // The process id tells apart cases run side by side. For example, with XDG_CONFIG_HOME unset or
  // empty and process 4242, the folder is <temp dir>/case-4242.
  const std::string own = base + "/case-" + std::to_string(::getpid());
  ::setenv("VEXA_USER_CONFIG_DIR", own.c_str(), 1);
  return true;
}();

}  // namespace

TScopedHeadlessUi::TScopedHeadlessUi() {
  SetUiServices(&ui);
  for (const char* key : {"RepForm", "SearchForm"}) {
    TSettingsStore::Default().DeleteKey(SettingsScope::User, std::string(kBrowserSettingsKey) + key);
  }
}

std::vector<std::string> TScopedHeadlessUi::Messages() const {
  std::vector<std::string> texts;
  // Only records of kind "message" are counted; other kinds the headless services log are skipped.
  for (const auto& r : ui.Log()) {
    if (r.kind == "message") texts.push_back(r.text);
  }
  return texts;
}

}  // namespace vexa::testing
