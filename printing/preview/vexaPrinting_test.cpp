// The printing object as scripts use it.
#include "printing/preview/vexaPrinting.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "base/ui_services.h"
#include "editor/ui/ui_test_support.h"
#include "printing/pages/page_files.h"
#include "printing/pages/pages_test_support.h"
#include "printing/pages/pdf_pages.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::PdfText;
using testing::ScratchFolder;

// Each test gets its own object on a scratch pages folder. With the preview off, a pass only
// writes page files.
Ref<TvexaPrinting> NewPrinting(const std::string& folder) {
  auto p = MakeRef<TvexaPrinting>(folder);
  p->Engine().SetShowPreview(false);  // no window in these tests
  return p;
}

TEST(VexaPrintingTest, TasksAsTheEngineGetsThem) {
  auto p = NewPrinting(ScratchFolder("vp-tasks"));
  // With only the template and the data given, the name still gets the ",X,R" suffix and the task
  // breaks the page. The second task shows that false for the flags at positions 2 and 4 gives the
  // bare name.
  Invoke(*p, "addTask", {"a.xml", ""});
  Invoke(*p, "addTask", {"a.xml", "", false, 0, false});
  // Positions 3, 5 and 6 reach AddTask directly as the start page, the page-break flag and the
  // type. So this task starts at page 1, does not break the page and has type 2.
  Invoke(*p, "addTask", {"f.xml", "d1.xml,d2.xml", true, 1, true, false, 2});
  const auto& tasks = p->Engine().Tasks();
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(tasks[0].name, "a.xml,X,R");
  EXPECT_EQ(tasks[1].name, "a.xml");
  EXPECT_EQ(tasks[2].name, "f.xml,d1.xml,d2.xml,X,R");
  EXPECT_EQ(tasks[0].startPage, 0);
  EXPECT_TRUE(tasks[0].pageBreak);
  EXPECT_EQ(tasks[2].startPage, 1);
  EXPECT_FALSE(tasks[2].pageBreak);
  EXPECT_EQ(tasks[2].type, 2);
  Invoke(*p, "ClearTasks", {});
  EXPECT_TRUE(p->Engine().Tasks().empty());
}

TEST(VexaPrintingTest, SettingsAndConditions) {
  auto p = NewPrinting(ScratchFolder("vp-settings"));
  // The object's defaults.
  EXPECT_EQ(GetProperty(*p, "leftMarginMM").AsInt(), 20);
  EXPECT_EQ(GetProperty(*p, "topMarginMM").AsInt(), 5);
  // The constructor sets pnBottomRight, which reads back as 6.
  EXPECT_EQ(GetProperty(*p, "pageNumbers").AsInt(), 6);
  EXPECT_TRUE(GetProperty(*p, "numberOnFirstPage").AsBool());
  EXPECT_FALSE(GetProperty(*p, "mirrowMargins").AsBool());
  PutProperty(*p, "mirrowMargins", 7);  // any non-zero value is true
  EXPECT_TRUE(p->Engine().Settings().MirrowMargins);
  PutProperty(*p, "rightMarginMM", 12);
  EXPECT_EQ(p->Engine().Settings().MarginRightMM, 12);

  // A call without the second argument adds the condition. The second call differs only in letter
  // case, so SameText finds the first entry and nothing is added.
  Invoke(*p, "setCondition", {"Годовой"});
  Invoke(*p, "setCondition", {"годовой"});
  EXPECT_EQ(p->ConditionSet(), std::vector<std::string>{"Годовой"});
  // false removes the entry that matches in any letter case.
  Invoke(*p, "setCondition", {"ГОДОВОЙ", false});
  EXPECT_TRUE(p->ConditionSet().empty());
  Invoke(*p, "setCondition", {"x", false});  // absent: nothing
  EXPECT_TRUE(p->ConditionSet().empty());
}

TEST(VexaPrintingTest, Configuration) {
  auto p = NewPrinting(ScratchFolder("vp-config"));
  // A key holding only the mirror flag: mirroring on, the number on the
  // first page back to its default (on), the rest as it was.
  TSettingsStore::Default().SetValue(std::string(kReportsSettingsKey) + "printing\\only", "MirrowMargins", "1");
  PutProperty(*p, "leftMarginMM", 33);
  PutProperty(*p, "numberOnFirstPage", false);
  // This position stays as set because the key holds no PageNumbersPos and a missing value keeps
  // the current one; it reads back as pnTopCenter.
  PutProperty(*p, "pageNumbers", 2);
  Invoke(*p, "loadConfiguration", {"only"});
  EXPECT_TRUE(p->Engine().Settings().MirrowMargins);
  EXPECT_TRUE(p->Engine().Settings().NumberOnFirstPage);
  EXPECT_EQ(p->Engine().Settings().MarginLeftMM, 33);
  EXPECT_EQ(p->Engine().Settings().PageNumbers, pnTopCenter);

  // Round trip of all seven.
  PutProperty(*p, "leftMarginMM", 11);
  PutProperty(*p, "topMarginMM", 12);
  PutProperty(*p, "rightMarginMM", 13);
  PutProperty(*p, "bottomMarginMM", 14);
  // Position 4 is expected back as pnBottomLeft after the round trip through the store's text
  // values.
  PutProperty(*p, "pageNumbers", 4);
  PutProperty(*p, "numberOnFirstPage", false);
  PutProperty(*p, "mirrowMargins", true);
  Invoke(*p, "saveConfiguration", {"all"});
  // A second object starts from the constructor's defaults, so each value checked below came from
  // the store.
  auto q = NewPrinting(ScratchFolder("vp-config2"));
  Invoke(*q, "loadConfiguration", {"all"});
  const TPageSettings& s = q->Engine().Settings();
  EXPECT_EQ(s.MarginLeftMM, 11);
  EXPECT_EQ(s.MarginTopMM, 12);
  EXPECT_EQ(s.MarginRightMM, 13);
  EXPECT_EQ(s.MarginBottomMM, 14);
  EXPECT_EQ(s.PageNumbers, pnBottomLeft);
  EXPECT_FALSE(s.NumberOnFirstPage);
  EXPECT_TRUE(s.MirrowMargins);

  // A value that is not a whole number counts as missing.
  TSettingsStore::Default().SetValue(std::string(kReportsSettingsKey) + "printing\\bad", "LeftMargin", "1.5");
  // from_chars stops at the dot in "1.5", so WholeNumber gives nothing and the margin keeps 11.
  Invoke(*q, "loadConfiguration", {"bad"});
  EXPECT_EQ(q->Engine().Settings().MarginLeftMM, 11);
}

TEST(VexaPrintingTest, PrintRestartsNumbering) {
  const std::string folder = ScratchFolder("vp-print");
  auto p = NewPrinting(folder);
  const std::string forms = vexa::testing::ExamplesDir() + "/forms/";
  const std::string data = vexa::testing::ExamplesDir() + "/data/alfa/2026-03-31/";
  Invoke(*p, "addTask", {forms + "F1.vrk", data + "F1.vrk", false});
  Invoke(*p, "addTask", {forms + "F2.vrk", data + "F2.vrk", false});
  // The fourth argument, start page 1, restarts the numbering on this task's page.
  Invoke(*p, "addTask", {forms + "F3.vrk", data + "F3.vrk", false, 1});
  Invoke(*p, "print", {});
  // The pass is work under way until it ends: a host without an event loop
  // (the script host) waits for it.
  EXPECT_EQ(BackgroundWork::Pending(), 1);
  // Drives the pass to its end. The end-of-pass task posted by the engine then drops the pass's
  // work, so Pending goes back to 0.
  DefaultHeadlessUi().FinishBackgroundWork();
  EXPECT_EQ(BackgroundWork::Pending(), 0);
  EXPECT_FALSE(p->Engine().Busy());
  EXPECT_EQ(ListPages(folder), (std::vector<int>{1, 2, 3}));
  const std::string pdf = ScratchFolder("vp-print.pdf");
  WritePagesPdf(folder, pdf);
  // Trailing newlines, form feeds and spaces are cut, then the text after the last space or
  // newline is taken. That is the page number, which is printed bottom right by default.
  auto lastWord = [](std::string text) {
    text = text.substr(0, text.find_last_not_of("\n\f ") + 1);
    return text.substr(text.find_last_of(" \n") + 1);
  };
  EXPECT_EQ(lastWord(PdfText(pdf, 2, 2)), "2");
  EXPECT_EQ(lastWord(PdfText(pdf, 3, 3)), "1");  // the third task starts again at 1
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(VexaPrintingTest, ConditionsReplaceTheTemplatesForEveryTask) {
  const std::string form = vexa::testing::TestDataDir() + "/printing/conditions.vrk";
  auto printed = [&](const char* condition) {
    const std::string folder = ScratchFolder("vp-conditions");
    auto p = NewPrinting(folder);
    Invoke(*p, "addTask", {form, "", false, 0, false});  // a bare name prints nothing
    // The trailing comma makes the name a template with an empty data list; this task is the one
    // that prints.
    Invoke(*p, "addTask", {form + ",", "", false, 0, false});
    // Set before print, the condition replaces the template's own conditions through
    // ApplyConditions, which the grid calls before each task prints.
    if (condition) Invoke(*p, "setCondition", {condition});
    Invoke(*p, "print", {});
    // Waits on the engine for up to 60000 ms instead of finishing the background work; the pages
    // are complete only if this returns true.
    EXPECT_TRUE(p->Engine().WaitIdle(60000));
    const std::string pdf = ScratchFolder("vp-conditions.pdf");
    WritePagesPdf(folder, pdf);
    return PdfText(pdf);
  };
  // No condition leaves the template's own set in force, while "ANNUAL" replaces it.
  const std::string plain = printed(nullptr), annual = printed("ANNUAL");
  EXPECT_NE(plain.find("Строка для всех"), std::string::npos);
  EXPECT_EQ(plain.find("Строка годового отчета"), std::string::npos);
  EXPECT_NE(annual.find("Строка годового отчета"), std::string::npos) << annual;
}

}  // namespace
}  // namespace vexa
