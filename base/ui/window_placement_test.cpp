// Placements applied to real windows on the offscreen screen (no window
// manager, so frame and inside coincide). The frame's place under a
// window manager is checked by shell/window_placement_test.sh.
#include "base/ui/window_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace vexa {
namespace {

TEST(WindowPlacement, AppliedPlacementsStayOnScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(area.topLeft(), QPoint(0, 0));
  const int right = area.width() - 300, bottom = area.height() - 200;  // of a 300x200 window
  struct Case {
    const char* what;
    TWindowPlacement placement;
    QRect expected;
  } cases[] = {
      {"saved rectangle", {100, 120, 300, 200, 0}, {100, 120, 300, 200}},
      {"title bar above the screen", {-300, -40, 300, 200, 0}, {0, 0, 300, 200}},
      {"screen that is gone", {5000, 3000, 300, 200, 0}, {right, bottom, 300, 200}},
      {"right of the screen, top on it", {900, 50, 300, 200, 0}, {right, 50, 300, 200}},
      {"size only", {std::nullopt, std::nullopt, 320, 240, std::nullopt}, {0, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget w;
    ApplyPlacement(w, c.placement);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(QRect(w.pos(), w.size()), c.expected);
    // Without a saved position the program does not place the window, so
    // a window manager does.
    EXPECT_EQ(w.testAttribute(Qt::WA_Moved), c.placement.left.has_value());
  }
}

TEST(WindowPlacement, TakenAndAppliedAgainItStaysAndKeepsItsNormalRectangle) {
  QWidget w;
  ApplyPlacement(w, {40, 50, 300, 200, 0});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const TWindowPlacement taken = PlacementOf(w);
  ApplyPlacement(w, taken);
  EXPECT_EQ(QRect(w.pos(), w.size()), QRect(40, 50, 300, 200));
  w.showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }));
  const TWindowPlacement maximized = PlacementOf(w);
  EXPECT_EQ(maximized.state, 2);
  EXPECT_EQ(maximized.left, 40);
  EXPECT_EQ(maximized.width, 300);
}

TEST(WindowPlacement, CentredOnTheFreeArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget w;
  w.resize(400, 300);
  CentreOnScreen(w);
  EXPECT_EQ(w.pos(), QPoint((area.width() - 400) / 2, (area.height() - 300) / 2));
  w.resize(2000, 1000);  // larger than the screen: its corner stays on it
  CentreOnScreen(w);
  EXPECT_EQ(w.pos(), QPoint(0, 0));
}

}  // namespace
}  // namespace vexa
