// The page engine: passes, page files, geometry and the task rules.
#include "printing/pages/fastprinting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFont>
#include <QPicture>

#include "base/fs_util.h"
#include "editor/ui/ui_test_support.h"
#include "printing/pages/page_files.h"
#include "printing/pages/page_geometry.h"
#include "printing/pages/pages_test_support.h"

namespace vexa {
namespace {

using testing::HasInk;
using testing::RenderPage;
using testing::ScratchFolder;
using testing::TRowsObject;

constexpr int kWait = 20000;  // ms: a pass of a few pages takes far less

// A portrait object: 100 x 200 logical units, rows of 20 (10 rows a page).
std::shared_ptr<TRowsObject> Portrait(int rows) { return std::make_shared<TRowsObject>(QSize(100, 200), rows, 20); }

struct TEngineTest : ::testing::Test {
  std::string folder = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  TFastPrinting engine{folder};

  TPassResult Run(const std::vector<std::pair<std::shared_ptr<IPrintingObject>, TPrintTask>>& tasks) {
    std::map<std::string, std::shared_ptr<IPrintingObject>> byName;
    engine.ClearTasks();
    for (size_t i = 0; i < tasks.size(); ++i) {
      const std::string name = "t" + std::to_string(i);
      byName[name] = tasks[i].first;
      const TPrintTask& t = tasks[i].second;
      engine.AddTask(name, t.startPage, t.type, t.pageBreak);
    }
    engine.SetOnMakeTask([byName](const std::string& n) { return byName.at(n); });
    engine.Print();
    EXPECT_TRUE(engine.WaitIdle(kWait));
    return engine.LastResult();
  }
  static TPrintTask Task(int type = 0, bool pageBreak = true, int startPage = 0) {
    TPrintTask t;
    t.type = type;
    t.pageBreak = pageBreak;
    t.startPage = startPage;
    return t;
  }
  bool Busy() const { return FileExists(folder + "/busy"); }
};

TEST(PageFilesTest, NamesAndTrailer) {
  EXPECT_EQ(PageFileName(7), "0007.emf");
  EXPECT_EQ(PageFileName(9999), "9999.emf");
  EXPECT_EQ(PageFileName(12345), "12345.emf");
  EXPECT_EQ(PageNumberOfFile("0007.emf"), 7);
  EXPECT_EQ(PageNumberOfFile("12345.emf"), 12345);
  for (const char* other : {"7.emf", "0007.emf.part", "busy", "00a7.emf", "00007.emf"})
    EXPECT_FALSE(PageNumberOfFile(other).has_value()) << other;

  const std::string folder = ScratchFolder("trailer");
  ASSERT_TRUE(MakeDirs(folder));
  QPicture picture;
  QPainter(&picture).drawLine(0, 0, 10, 10);
  WritePageFile(folder + "/0001.emf", picture, {2, -5});
  const TPageTrailer t = ReadPageTrailer(folder + "/0001.emf");
  EXPECT_EQ(t.taskType, 2);
  EXPECT_EQ(t.usedHeight, -5);
  const TPageTrailer missing = ReadPageTrailer(folder + "/0002.emf");
  EXPECT_EQ(missing.taskType, 0);
  EXPECT_EQ(missing.usedHeight, 0);
  QPicture back;
  EXPECT_TRUE(LoadPagePicture(folder + "/0001.emf", back));
  EXPECT_EQ(ListPages(folder), std::vector<int>{1});
}

TEST(PageGeometryTest, MarginsByOrientationMirrorAndBand) {
  const TDotRect m{10, 20, 30, 40};
  struct Case {
    bool landscape, mirror;
    TPageNumbers numbers;
    int page;
    int w, h;
    TDotRect margins;
  } cases[] = {
      {false, false, pnNone, 1, 1000, 2000, {10, 20, 30, 40}},
      {false, true, pnNone, 1, 1000, 2000, {10, 20, 30, 40}},  // odd pages keep their sides
      {false, true, pnNone, 2, 1000, 2000, {30, 20, 10, 40}},  // even pages swap left and right
      {false, true, pnNone, 3, 1000, 2000, {10, 20, 30, 40}},
      {false, false, pnTopCenter, 1, 1000, 2000, {10, 212, 30, 40}},
      {false, false, pnBottomRight, 1, 1000, 2000, {10, 20, 30, 232}},
      {true, false, pnNone, 1, 2000, 1000, {40, 10, 20, 30}},
      {true, true, pnNone, 2, 2000, 1000, {20, 10, 40, 30}},
      {true, false, pnTopLeft, 1, 2000, 1000, {40, 10, 212, 30}},
      {true, false, pnBottomLeft, 1, 2000, 1000, {232, 10, 20, 30}},
      {true, true, pnTopLeft, 2, 2000, 1000, {212, 10, 40, 30}},
      {true, true, pnBottomLeft, 2, 2000, 1000, {20, 10, 232, 30}},
  };
  for (const Case& c : cases) {
    const TPageGeometry g = ComputePageGeometry(1000, 2000, m, c.landscape, c.mirror, c.numbers, c.page);
    EXPECT_EQ(g.width, c.w);
    EXPECT_EQ(g.height, c.h);
    EXPECT_EQ(g.margins, c.margins) << c.landscape << c.mirror << int(c.numbers) << " page " << c.page;
  }
  EXPECT_EQ(MMToDots(210), 9921);
  EXPECT_EQ(MMToDots(5), 236);
  EXPECT_EQ(MMToDots(20), 945);
}

TEST(PageGeometryTest, NumberPlaces) {
  TPageGeometry g = ComputePageGeometry(1000, 2000, {10, 20, 30, 40}, false, false, pnBottomRight, 1);
  TNumberPlace p = PageNumberPlace(g, pnBottomRight, 50, 30);
  EXPECT_EQ(p.x, 1000 - 30 - 50);
  EXPECT_EQ(p.y, 2000 + 192 - 30 - 232);
  p = PageNumberPlace(g, pnBottomCenter, 50, 30);
  EXPECT_EQ(p.x, (1000 - 50) / 2);  // centred on the page
  g = ComputePageGeometry(1000, 2000, {10, 20, 30, 40}, false, true, pnTopLeft, 2);
  p = PageNumberPlace(g, pnTopLeft, 50, 30);
  EXPECT_EQ(p.x, 1000 - 10 - 50);  // mirrored: outside is on the right
  EXPECT_EQ(p.y, g.margins.top - 192);
  g = ComputePageGeometry(1000, 2000, {10, 20, 30, 40}, true, false, pnTopRight, 1);
  p = PageNumberPlace(g, pnTopRight, 50, 30);
  EXPECT_EQ(p.rotation, 90);
  EXPECT_EQ(p.x, g.width + 192 - 30 - g.margins.right);
  EXPECT_EQ(p.y, g.height - g.margins.bottom - 50);
}

TEST_F(TEngineTest, EmptyTaskListMakesAndDropsTheMarker) {
  engine.Print();
  EXPECT_TRUE(engine.WaitIdle(kWait));
  EXPECT_FALSE(Busy());
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_TRUE(ListPages(folder).empty());
  EXPECT_TRUE(engine.LastResult().finished);
}

TEST_F(TEngineTest, OrientationFollowsTheObjectsExtent) {
  struct Case {
    QSize extent;
    bool landscape;
  } cases[] = {{{100, 200}, false}, {{200, 100}, true}, {{150, 150}, true}};
  for (const Case& c : cases) {
    auto r = Run({{std::make_shared<TRowsObject>(c.extent, 3, 20), Task()}});
    ASSERT_EQ(r.pagesWritten, 1);
    QPicture page;
    ASSERT_TRUE(LoadPagePicture(folder + "/0001.emf", page));
    const QRect b = page.boundingRect();
    EXPECT_EQ(b.size(), c.landscape ? QSize(MMToDots(297), MMToDots(210)) : QSize(MMToDots(210), MMToDots(297)));
  }
}

TEST_F(TEngineTest, PagesTrailersAndObjectCalls) {
  auto object = Portrait(25);
  auto r = Run({{object, Task()}});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.pagesWritten, 3);
  EXPECT_EQ(ListPages(folder), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(object->begun, 1);
  EXPECT_EQ(object->ended, 1);
  EXPECT_EQ(object->firstOffset, 0);
  const int PH = MMToDots(297) - MMToDots(5) - MMToDots(5);
  EXPECT_EQ(ReadPageTrailer(folder + "/0001.emf").usedHeight, PH);          // 10 rows of 20 = 200
  EXPECT_EQ(ReadPageTrailer(folder + "/0003.emf").usedHeight, MulDiv(100, PH, 200));
  EXPECT_FALSE(Busy());
}

TEST_F(TEngineTest, MirroredMarginsOnEvenPagesOnly) {
  engine.Settings().MirrowMargins = true;
  engine.Settings().MarginLeftMM = 40;
  engine.Settings().MarginRightMM = 5;
  Run({{Portrait(30), Task()}});
  // The bars start at the left margin: 40 mm on odd pages, 5 mm on page 2.
  for (int page = 1; page <= 3; ++page) {
    const QImage img = RenderPage(folder, page, 50);  // 50 dpi: 1 mm is about 2 pixels
    const int x20mm = MulDiv(20, 500, 254);
    EXPECT_EQ(HasInk(img, QRect(x20mm - 4, 0, 8, img.height())), page == 2) << "page " << page;
  }
}

TEST_F(TEngineTest, PageNumbersAndTheFirstPage) {
  engine.Settings().PageNumbers = pnBottomRight;
  auto band = [&](int page) {
    const QImage img = RenderPage(folder, page, 100);
    // The band lies above the bottom margin of 5 mm, at the right margin.
    const int bottom = img.height() - MulDiv(5, 1000, 254);
    return HasInk(img, QRect(img.width() / 2, bottom - MulDiv(192, 100, 1200), img.width() / 2, MulDiv(192, 100, 1200)));
  };
  struct Case {
    bool onFirst;
    int firstPage;
    std::vector<bool> numbered;
  } cases[] = {{false, 1, {false, true, true}}, {true, 1, {true, true, true}}, {false, 5, {true, true, true}}};
  for (const Case& c : cases) {
    engine.Settings().NumberOnFirstPage = c.onFirst;
    engine.Settings().FirstPageNumber = c.firstPage;
    Run({{Portrait(25), Task()}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(band(c.firstPage + i), c.numbered[i]) << c.onFirst << c.firstPage << i;
  }
}

TEST_F(TEngineTest, AContinuedPageIsSqueezedTo85PercentAndNotNumberedTwice) {
  engine.Settings().PageNumbers = pnBottomRight;
  engine.Settings().NumberOnFirstPage = true;
  auto first = Portrait(9);   // 180 of 200: 90% of the page
  auto second = Portrait(3);
  auto r = Run({{first, Task()}, {second, Task(0, false)}});
  EXPECT_EQ(r.pagesWritten, 3);  // page 1 written twice, page 2 once
  EXPECT_EQ(ListPages(folder), (std::vector<int>{1, 2}));
  // The new content starts at 85%: the object hears 170 of its 200.
  EXPECT_EQ(second->firstOffset, 170);
  const int PH = MMToDots(297) - MMToDots(5) - MMToDots(5) - 192;
  // 170 + one row; the two others went to page 2.
  EXPECT_EQ(ReadPageTrailer(folder + "/0001.emf").usedHeight, MulDiv(190, PH, 200));
  // The old bars are squeezed: nothing of them is left below 85% + one row.
  const QImage img = RenderPage(folder, 1, 100);
  const int top = MulDiv(5, 1000, 254);
  const int ph = MulDiv(PH, 100, 1200);
  EXPECT_TRUE(HasInk(img, QRect(0, top + ph * 80 / 100, img.width() / 3, 4)));
  EXPECT_FALSE(HasInk(img, QRect(0, top + ph * 96 / 100, img.width() / 3, ph * 3 / 100)));
  // One number, in its band: the old one is not carried up into the page
  // (the bars take the left half of the printable width).
  const int left = img.width() * 6 / 10, right = img.width() - MulDiv(5, 1000, 254) - 1;
  EXPECT_FALSE(HasInk(img, QRect(left, top, right - left, ph)));
  EXPECT_TRUE(HasInk(img, QRect(left, top + ph, right - left, MulDiv(192, 100, 1200))));
}

TEST_F(TEngineTest, ContinuationWithoutSqueezeKeepsTheOffset) {
  auto first = Portrait(5);  // 100 of 200
  auto second = Portrait(3);
  Run({{first, Task()}, {second, Task(0, false)}});
  EXPECT_EQ(second->firstOffset, 100);
  EXPECT_EQ(ListPages(folder), std::vector<int>{1});
}

TEST_F(TEngineTest, TaskTypes) {
  struct Case {
    int firstType;
    bool secondBreak;
    int secondType;
    std::vector<int> pages;
    int secondBegun;
  } cases[] = {
      {0, true, 0, {1, 2}, 1},  // ordinary: a page of its own
      {1, true, 0, {1}, 1},     // after a type-1 page the next task continues it
      {0, true, 2, {1}, 1},     // type 2 always continues
      {1, true, 2, {}, 0},      // type 2 meets a type-1 page: the page goes, nothing printed
      {2, false, 1, {}, 0},
  };
  for (const Case& c : cases) {
    auto a = Portrait(3), b = Portrait(3);
    Run({{a, Task(c.firstType)}, {b, Task(c.secondType, c.secondBreak)}});
    EXPECT_EQ(ListPages(folder), c.pages) << c.firstType << "/" << c.secondType;
    EXPECT_EQ(b->begun, c.secondBegun);
  }
}

TEST_F(TEngineTest, StartPageRestartsNumberingWithoutOverwritingPages) {
  engine.Settings().PageNumbers = pnTopLeft;
  engine.Settings().NumberOnFirstPage = false;
  Run({{Portrait(3), Task()}, {Portrait(3), Task()}, {Portrait(3), Task(0, true, 1)}});
  // Files go on in sequence; the third page is printed as page 1 (and so,
  // the number on the first page being off, carries none).
  EXPECT_EQ(ListPages(folder), (std::vector<int>{1, 2, 3}));
  auto numbered = [&](int page) {
    const QImage img = RenderPage(folder, page, 100);
    return HasInk(img, QRect(0, 0, img.width(), MulDiv(5 * 12000 / 254 + 192, 100, 1200)));
  };
  EXPECT_FALSE(numbered(1));
  EXPECT_TRUE(numbered(2));
  EXPECT_FALSE(numbered(3));
}

TEST_F(TEngineTest, FiveDigitNamesFrom10000) {
  engine.Settings().FirstPageNumber = 9999;
  Run({{Portrait(15), Task()}});
  EXPECT_TRUE(FileExists(folder + "/9999.emf"));
  EXPECT_TRUE(FileExists(folder + "/10000.emf"));
}

TEST_F(TEngineTest, AFailingPageEndsThePassAndTheWorkerRunsAgain) {
  auto bad = Portrait(30);
  bad->throwOnPage = true;
  auto r = Run({{bad, Task()}, {Portrait(3), Task()}});
  EXPECT_TRUE(r.failed);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], "сбой рисования");
  EXPECT_EQ(bad->ended, 1);
  EXPECT_FALSE(Busy());
  r = Run({{Portrait(3), Task()}});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.pagesWritten, 1);
}

TEST_F(TEngineTest, AnUnknownTaskIsSkippedWithAMessage) {
  engine.AddTask("nothing", 0, 0, true);
  auto good = Portrait(3);
  engine.SetOnMakeTask([good](const std::string& n) -> std::shared_ptr<IPrintingObject> {
    if (n == "nothing") throw std::runtime_error("нет такой формы");
    return good;
  });
  engine.AddTask("good", 0, 0, true);
  engine.Print();
  ASSERT_TRUE(engine.WaitIdle(kWait));
  const TPassResult r = engine.LastResult();
  EXPECT_EQ(r.pagesWritten, 1);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("нет такой формы"), std::string::npos);
}

TEST_F(TEngineTest, NewSettingsDuringAPassRestartIt) {
  auto slow = Portrait(200);  // 20 pages
  slow->delayMs = 20;
  engine.AddTask("slow", 0, 0, true);
  engine.SetOnMakeTask([slow](const std::string&) { return slow; });
  engine.Print();
  // Wait until some pages exist, then confirm new settings.
  for (int i = 0; i < 10000 && ListPages(folder).size() < 2; ++i) usleep(1000);  // up to 10 s
  ASSERT_GE(ListPages(folder).size(), 2u);
  TPageSettings values = engine.Settings();
  values.FirstPageNumber = 100;
  slow->delayMs = 0;
  engine.ApplyPageSetup(values);
  ASSERT_TRUE(engine.WaitIdle(kWait));
  const std::vector<int> pages = ListPages(folder);
  ASSERT_EQ(pages.size(), 20u);
  EXPECT_EQ(pages.front(), 100);  // the old pages are gone
  EXPECT_EQ(slow->begun, 2);
  EXPECT_EQ(slow->ended, 2);
}

TEST_F(TEngineTest, AFolderThatCannotBeWrittenFailsClearly) {
  // A file where a folder should be: no folder can be made below it, even
  // by root (who writes into folders without write permission).
  const std::string parent = ScratchFolder("locked");
  ASSERT_TRUE(WriteFileSafely(parent, "x"));
  TFastPrinting locked(parent + "/pages");
  try {
    locked.Print();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(parent + "/pages"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(locked.Busy());
  ::unlink(parent.c_str());
}

TEST(EngineLifetimeTest, DestroyingTheEngineStopsThePass) {
  const std::string folder = ScratchFolder("lifetime");
  auto slow = Portrait(1000);
  slow->delayMs = 5;
  {
    TFastPrinting engine(folder);
    engine.AddTask("slow", 0, 0, true);
    engine.SetOnMakeTask([slow](const std::string&) { return slow; });
    engine.Print();
    for (int i = 0; i < 10000 && slow->pagesAsked == 0; ++i) usleep(1000);  // up to 10 s
  }
  // The worker is gone: the object was released and no page follows.
  EXPECT_EQ(slow->ended, 1);
  const int asked = slow->pagesAsked;
  usleep(30000);
  EXPECT_EQ(slow->pagesAsked, asked);
  EXPECT_LT(asked, 100);
}

}  // namespace
}  // namespace vexa
