/*
 * Backs the widget-test helpers: a gtest global environment owns a single QApplication, path
 * helpers join test folders with relative names, LoadRepGrid builds a grid from a template file,
 * and two pixel probes scan a rectangle clipped to the image, counting colour matches or dark
 * pixels.
 */
#include "editor/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include "base/testing/test_locations.h"

namespace vexa::testing {
namespace {

// One QApplication for the whole test program, created before the first
// test (gtest_main owns main()).
class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // An application already running is left alone; app_ stays null, so TearDown destroys nothing.
    if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  // Kept as members because QApplication holds on to argc and argv for its whole life.
  int argc_ = 1;
  char name_[16] = "grid_widget";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialization, before gtest_main runs the tests; gtest owns the
// environment.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

std::string ExamplePath(const std::string& relative) { return vexa::testing::ExamplesDir() + "/" + relative; }
std::string FixturePath(const std::string& relative) { return vexa::testing::TestDataDir() + "/ui/" + relative; }

std::unique_ptr<TFastRepGrid> LoadRepGrid(const std::string& path, TWorkMode mode) {
  auto grid = std::make_unique<TFastRepGrid>();
  grid->LoadWholeTemplateFile(path);
  grid->SetWorkMode(mode);
  return grid;
}

double ColorShare(const QImage& image, const QRect& rect, const QColor& color, int tolerance) {
  const QRect r = rect.intersected(image.rect());
  // An empty clip returns 0 before the division by zero area.
  if (r.isEmpty()) return 0;
  int match = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
          std::abs(c.blue() - color.blue()) <= tolerance)
        ++match;
    }
  // For example, 30 matches in a 10×5 clip give 0.6.
  return static_cast<double>(match) / (r.width() * r.height());
}

// An empty clip skips both loops and returns 0; a mid-grey of 128 counts as dark under the default
// 140.
int DarkPixels(const QImage& image, const QRect& rect, int threshold) {
  const QRect r = rect.intersected(image.rect());
  int dark = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) dark += qGray(image.pixel(x, y)) < threshold;
  return dark;
}

}  // namespace vexa::testing
