/*
 * Tests drive the vexaTests object only through Invoke, PutProperty and GetProperty. They then
 * check its TRepTests runner's collections, the error file it writes and the progress log kept by
 * headless UI services. Each test builds a TObject: a temporary folder, a fresh object, and UI
 * services with a progress clock fixed at zero, removed again on destruction. Script callbacks are
 * TRecordingFunction objects that keep every argument list they receive. Method and property names
 * match without regard to case, as the mixed spellings show.
 */
#include "relations/vexaTests.h"

#include <gtest/gtest.h>

#include "base/progress.h"
#include "base/ui_services.h"
#include "relations/rel_test_util.h"

namespace vexa {
namespace {

using testing::TRelFolder;

class TRecordingFunction : public ScriptFunction {
 public:
  explicit TRecordingFunction(std::function<Variant(const std::vector<Variant>&)> body) : body_(std::move(body)) {}
  // The arguments are recorded before the body runs, so a call is counted even if the body throws.
  Variant Call(const std::vector<Variant>& args) override {
    calls.push_back(args);
    return body_(args);
  }
  std::vector<std::vector<Variant>> calls;

 private:
  std::function<Variant(const std::vector<Variant>&)> body_;
};

// One line of table T1: column 1 holds "a" and column 3 holds 5, the operands of the external test
// in kTests.
const char* kData = R"(<table id="T1"><line id="1"><col id="1">a</col><col id="3">5</col></line></table>)";
// Three errors of form F1, part T1: error 1 compares 1:3 with external(1:1, "x"), error 2 tests 0,
// error 3 has no test.
const char* kTests = "#FORM F1\n#PART T1\n#ERROR 1\nm\n#END\n#TEST 1:3 = external(1:1, \"x\")\n#ENDERR\n"
                     "#ERROR 2\nm\n#END\n#TEST 0\n#ENDERR\n#ERROR 3\nm\n#END\n#ENDERR\n";

struct TObject {
  TRelFolder folder;
  Ref<TvexaTests> obj = MakeRef<TvexaTests>();
  HeadlessUiServices ui;
  TObject() {
    SetUiServices(&ui);
    SetProgressClock([] { return uint64_t{0}; }, [](uint64_t) {});
  }
  ~TObject() {
    // Unset before the members go, so no later code reaches the destroyed headless services or the
    // lambdas.
    SetUiServices(nullptr);
    SetProgressClock(nullptr, nullptr);
  }
};

TEST(vexaTests, CollectionsAndClearing) {
  TObject o;
  TRepTests& t = o.obj->Runner();
  std::string path = o.folder.WriteData("f1.xml", "F1", kData);
  EXPECT_TRUE(Invoke(*o.obj, "loadData", {"F1", path}).AsBool());
  // The third argument true marks the form reversed; the missing file makes the call return false.
  EXPECT_FALSE(Invoke(*o.obj, "LOADDATA", {"F2", o.folder.Path("none.xml"), true}).AsBool());
  ASSERT_EQ(t.Forms.size(), 2u);  // a missing file is still added
  EXPECT_TRUE(t.Forms[1].Reverse);
  EXPECT_FALSE(Invoke(*o.obj, "loadTests", {"x.txt"}).AsBool());
  Invoke(*o.obj, "addTranslation", {"A", "B", "C", "D", "E", "F"});
  Invoke(*o.obj, "addRanks", {"F1", "*", "T1", 3, "1;2"});
  Invoke(*o.obj, "addDefaultTable", {"F1", "*", "T1"});
  Invoke(*o.obj, "addDefaultCloneParam", {"F1", "CL", "code"});
  Invoke(*o.obj, "addWhen", {"X"});
  Invoke(*o.obj, "addWhen", {"Y", 1});
  Invoke(*o.obj, "addWhen", {"Z", 0});  // absent: nothing happens
  EXPECT_EQ(t.LocConditions, (std::vector<std::string>{"X", "Y"}));
  Invoke(*o.obj, "addWhen", {"x", 0});
  EXPECT_EQ(t.LocConditions, (std::vector<std::string>{"Y"}));
  EXPECT_EQ(Invoke(*o.obj, "getWhens").AsString(), "");

  // Mask 3 empties only forms and tests; mask 15 also empties translations, default tables,
  // default parameters and conditions, but neither empties ranks.
  Invoke(*o.obj, "clearTests", {3});
  EXPECT_TRUE(t.Forms.empty());
  EXPECT_TRUE(t.Tests.empty());
  EXPECT_EQ(t.Translations.size(), 1u);
  EXPECT_EQ(t.Ranks.size(), 1u);
  EXPECT_EQ(t.LocConditions.size(), 1u);
  Invoke(*o.obj, "clearTests", {15});
  EXPECT_TRUE(t.Translations.empty() && t.DefaultTables.empty() && t.DefaultParams.empty());
  EXPECT_TRUE(t.LocConditions.empty());
  EXPECT_EQ(t.Ranks.size(), 1u);  // ranks stay
}

TEST(vexaTests, RunWithExternalCallbackAndProgress) {
  TObject o;
  std::string data = o.folder.WriteData("f1.xml", "F1", kData);
  std::string tests = o.folder.Write("t.txt", kTests);
  auto external = std::make_shared<TRecordingFunction>(
      [](const std::vector<Variant>& a) { return Variant(a[0].AsString() == "a" ? 4 : 0); });
  PutProperty(*o.obj, "onExternal", Variant(ScriptFunctionPtr(external)));
  PutProperty(*o.obj, "ProgressCaption", "Проверка");
  EXPECT_EQ(GetProperty(*o.obj, "progresscaption").AsString(), "Проверка");
  Invoke(*o.obj, "loadData", {"F1", data});
  Invoke(*o.obj, "loadTests", {tests});
  Invoke(*o.obj, "enableErrors", {"F1", "T1", "1"});
  EXPECT_TRUE(Invoke(*o.obj, "run", {o.folder.Path("err.xml")}).AsBool());
  ASSERT_EQ(external->calls.size(), 1u);
  EXPECT_EQ(external->calls[0][1].AsString(), "x");
  std::string file = o.folder.Read("err.xml");
  EXPECT_NE(file.find("diff=\"1\""), std::string::npos) << file;
  // Entries are caption|text|position/total; the running error count reads 1 once error 1 has
  // failed.
  const auto& log = o.ui.ProgressLog();
  // The last position equals the total and closes the dialog.
  EXPECT_EQ(log, (std::vector<std::string>{"Проверка|Загрузка данных f1.xml|1/2",
                                            "Проверка|Загрузка соотношений t.txt|1/2",
                                            "Проверка|Идет проверка соотношения 1 формы F1, Ошибок:0|1/3",
                                            "Проверка|Идет проверка соотношения 2 формы F1, Ошибок:1|2/3"}));
  EXPECT_EQ(o.ui.OpenProgressDialogs(), 0);
}

TEST(vexaTests, CancelTerminatesAndNoCaptionMeansNoDialog) {
  TObject o;
  std::string data = o.folder.WriteData("f1.xml", "F1", kData);
  Invoke(*o.obj, "loadData", {"F1", data});
  Invoke(*o.obj, "loadTests", {o.folder.Write("t.txt", kTests)});
  // With no caption no dialog opens, and run without a file name still succeeds.
  EXPECT_TRUE(Invoke(*o.obj, "run").AsBool());
  EXPECT_TRUE(o.ui.ProgressLog().empty());
  PutProperty(*o.obj, "ProgressCaption", "P");
  // The dialog is cancelled at its second update and the question is answered Yes: run returns
  // false and no error file appears.
  o.ui.CancelProgressAfter(2);
  o.ui.QueueMessageAnswer(MsgResult::Yes);  // "Прервать операцию?"
  EXPECT_FALSE(Invoke(*o.obj, "run", {o.folder.Path("err.xml")}).AsBool());
  EXPECT_EQ(o.folder.Read("err.xml"), "<missing>");
}

TEST(vexaTests, ErrorsReachTheScriptWithTheirText) {
  TObject o;
  // The doubled "=" on the third line of the tests text raises an AutomationError whose
  // description starts with the position.
  Invoke(*o.obj, "loadTests", {o.folder.Write("t.txt", "#ERROR 1\nm\n#END\n#TEST 1 = = 1\n#ENDERR\n")});
  try {
    Invoke(*o.obj, "run");
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Description().rfind("Syntax error at line 3 col ", 0), 0u) << e.Description();
  }
}

TEST(vexaTests, ListingMembersAndMultiTests) {
  TObject o;
  o.folder.WriteData("c1.xml", "F1", kData);
  Invoke(*o.obj, "loadTests",
         {o.folder.Write("t.txt", "#FORM F1\n#PART T1\n#ERROR 1\nm\n#END\n#TEST 1:3 = F2:T:1:1\n#ENDERR\n"
                                  "#ERROR 2\nm\n#END\n#TEST T2:1:1 = 0\n#ENDERR\n")});
  EXPECT_EQ(Invoke(*o.obj, "dependsOnForms").AsString(), "F1,F2");
  // Both errors are under part T1, so only F1/T1 comes back, with the count 2.
  EXPECT_EQ(Invoke(*o.obj, "getActiveRels", {"F1\tT1\r\nF1\tT2\r\n"}).AsString(), "F1\tT1\t2");
  // The callback loads F1's data itself and gets the 1 passed to runMultyTests as its first
  // argument.
  auto multi = std::make_shared<TRecordingFunction>([&](const std::vector<Variant>& a) {
    Invoke(*o.obj, "loadData", {"F1", o.folder.Path("c1.xml")});
    EXPECT_EQ(a[0].AsInt(), static_cast<int32_t>(1));
    return Variant();
  });
  PutProperty(*o.obj, "onMultytest", Variant(ScriptFunctionPtr(multi)));
  Invoke(*o.obj, "runMultyTests", {1, "F1", "T1", "1", o.folder.Path("m.xml")});
  EXPECT_EQ(multi->calls.size(), 1u);
  EXPECT_NE(o.folder.Read("m.xml").find("<multy id=\"1\">"), std::string::npos);
}

TEST(vexaTests, PrintHTMLGoesToThePluginClass) {
  TObject o;
  std::string log = o.folder.Path("preview.log");
  // The preview class writes each text, followed by a newline, to the file named by this variable.
  setenv("VEXA_HTML_PREVIEW_LOG", log.c_str(), 1);
  Invoke(*o.obj, "printHTML", {"<p>Привет</p>"});
  std::string text;
  ASSERT_TRUE(ReadWholeFile(log, text));
  EXPECT_EQ(text, "<p>Привет</p>\n");
  try {
    // The text "fail" makes PrintHTML return a failure, which reaches the script as kEFail.
    Invoke(*o.obj, "printHTML", {"fail"});
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Code(), kEFail);
  }
  unsetenv("VEXA_HTML_PREVIEW_LOG");
}

}  // namespace
}  // namespace vexa
