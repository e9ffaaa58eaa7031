/*
 * Helpers for the report window tests: fixture paths under the test data folder, a fresh folder
 * named after the running test, an event-pumping wait with a deadline, and the texts of recorded
 * message boxes.
 */
#include "editor/window/window_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "base/testing/test_files.h"

namespace vexa::testing {

std::string WindowFixture(const std::string& name) { return std::string(VEXA_TESTDATA_DIR) + "/window/" + name; }

std::string TestFolder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test the folder name uses "none".
  return FreshFolder("report_window/" + std::string(info ? info->name() : "none") + "-" + name);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    // Each pass handles events for up to 20 ms and then sleeps 2 ms; false once the deadline
    // passes.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

std::vector<std::string> TScopedHeadlessUi::Messages() const {
  std::vector<std::string> texts;
  for (const auto& r : ui.Log()) {
    if (r.kind == "message") texts.push_back(r.text);
  }
  return texts;
}

}  // namespace vexa::testing
