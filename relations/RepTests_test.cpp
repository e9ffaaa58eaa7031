/*
 * Runs TRepTests end to end on small form data and tests files written into a temporary folder.
 * TRun owns the folder and the runner, registers forms and tests files, collects every reported
 * failure through OnError, and returns the error file's text after Run. Errors reduces each
 * failure to a one-line summary via Brief, so table-driven cases can compare locations,
 * differences and diff texts. Other cases cover the error file, enabling, progress, termination,
 * parse and runtime failures, listing mode, multi-company runs and the XML lookup function.
 */
#include "relations/RepTests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/progress.h"
#include "base/ui_services.h"
#include "lexer/ing_lex.h"
#include "relations/rel_find.h"
#include "relations/rel_test_util.h"

namespace vexa {
namespace {

using testing::TRelFolder;

// One form F1 with a list table T1 of three lines and a named clone set.
const char* kF1 = R"(<table id="T1">
<line id="1"><col id="1">a</col><col id="2">10</col><col id="3">100</col></line>
<line id="2"><col id="1">b</col><col id="2">20</col><col id="3">7</col></line>
<line id="3"><col id="1">b</col><col id="2">30</col><col id="3">100</col></line>
</table>
<cloneset id="CL">
<clone id="1"><line id="params"><col id="code">01</col></line><table id="CL"><line id="1"><col id="1">5</col></line></table></clone>
<clone id="2"><line id="params"><col id="code">02</col></line><table id="CL"><line id="1"><col id="1">6</col></line></table></clone>
</cloneset>
)";

struct TRun {
  TRelFolder folder;
  TRepTests tests;
  std::vector<TErrorRecord> errors;

  // The lambda holds this, so records land in the vector of the very object that built it.
  TRun() {
    tests.OnError = [this](const TErrorRecord& r) { errors.push_back(r); };
  }
  // Writes the body as data file <form>.xml through WriteData and registers it under the form id.
  void Data(const std::string& form, const std::string& body) {
    tests.Forms.push_back({form, folder.WriteData(form + ".xml", form, body)});
  }
  // Files are named t0.txt, t1.txt and so on from the current count, so each call appends a new
  // tests file after the earlier ones.
  void Tests(const std::string& text) { tests.Tests.push_back({folder.Write("t" + std::to_string(tests.Tests.size()) + ".txt", text), nullptr}); }
  // The output path must be set before running, because Run writes the error file there. Tests
  // below expect Read to return "<missing>" when nothing was written.
  std::string Run() {
    tests.TestsFileName = folder.Path("errors.xml");
    tests.Run();
    return folder.Read("errors.xml");
  }
};

TEST(RepTests, ErrorFileOfASimpleRun) {
  TRun r;
  r.Data("F1", kF1);
  r.Tests(R"(#FORM F1;"Форма 1"
#PART T1
#ERROR 101
Значение "не равно" <100>
#END
#FORLINES 1..3
#TEST LINE:3 = 100
#END
#ENDERR
)");
  std::string out = r.Run();
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<kinds>\r\n<kind id=\"1\">\r\n"
            "<form id=\"F1\" caption=\"Форма 1\">\r\n<ref cloneset=\"\" table=\"T1\">\r\n<error no=\"101\">\r\n"
            "<text>Значение &quot;не равно&quot; &lt;100&gt;</text>\r\n"
            "<details clone=\"1\" line=\"2\" col=\"3\" rank=\"0\" diff=\"-93\" diffText=\"\">\r\n"
            "<col id=\"1\">b</col>\r\n<col id=\"2\">20</col>\r\n<col id=\"3\">7</col>\r\n</details>\r\n"
            "</error>\r\n</ref>\r\n</form>\r\n</kind>\r\n</kinds>\r\n");
}

// With KeepSameErrorFile set, the write is skipped when the existing file already holds identical
// text. The unchanged inode proves the file was not replaced, and ErrorFileWritten reports whether
// a write happened.
TEST(RepTests, AnErrorFileHoldingTheSameTextCanBeLeftAsItIs) {
  TRun r;
  r.Data("F1", kF1);
  r.Tests("#FORM F1\n#PART T1\n#ERROR 101\nE\n#FORLINES 1..3\n#TEST LINE:3 = 100\n#END\n#ENDERR\n");
  const std::string first = r.Run();
  EXPECT_TRUE(r.tests.ErrorFileWritten);
  struct stat before {}, after {};
  ASSERT_EQ(::stat(r.folder.Path("errors.xml").c_str(), &before), 0);
  r.tests.KeepSameErrorFile = true;
  EXPECT_EQ(r.Run(), first);
  EXPECT_FALSE(r.tests.ErrorFileWritten);
  ASSERT_EQ(::stat(r.folder.Path("errors.xml").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  // Another text is written, kept or not; without keeping, the same text too.
  r.folder.Write("errors.xml", "old");
  EXPECT_EQ(r.Run(), first);
  EXPECT_TRUE(r.tests.ErrorFileWritten);
  r.tests.KeepSameErrorFile = false;
  EXPECT_EQ(r.Run(), first);
  EXPECT_TRUE(r.tests.ErrorFileWritten);
}

// "no form/cloneset/clone/table line:col|rank diff [diffText]" per reported error.
std::string Brief(const TErrorRecord& e) {
  std::string s = e.no + " " + e.form + "/" + e.cloneset + "/" + std::to_string(e.clone) + "/" + e.table + " " +
                  std::to_string(e.line) + ":" + std::to_string(e.col);
  if (e.rank) s += "|" + std::to_string(e.rank);
  s += " " + FormatFixedGeneral(e.diff);
  if (!e.diffText.empty()) s += " [" + e.diffText + "]";
  return s;
}

// Every run has F1 plus a one-line F2. Setup runs before the tests file is added, so it can adjust
// the runner. tests.Run is called with no error file path, so only the OnError records are
// compared.
std::vector<std::string> Errors(const std::string& tests, const std::function<void(TRun&)>& setup = nullptr) {
  TRun r;
  r.Data("F1", kF1);
  r.Data("F2", R"(<table id="T2"><line id="1"><col id="1">b</col><col id="2">4</col></line></table>)");
  if (setup) setup(r);
  r.Tests(tests);
  r.tests.Run();
  std::vector<std::string> out;
  for (const auto& e : r.errors) out.push_back(Brief(e));
  return out;
}

using V = std::vector<std::string>;

TEST(RepTests, LocationsAndDifferences) {
  struct Case {
    const char* test;
    V errors;
  } cases[] = {
      // The reference decides the location whichever side it is on; the
      // difference is always (value of the reference) - 100.
      {"#TEST 100 = 2:3", {"1 F1//1/T1 2:3 -93"}},
      {"#TEST 2:3 = 100", {"1 F1//1/T1 2:3 -93"}},
      {"#TEST 2:3 > 100", {"1 F1//1/T1 2:3 93"}},
      {"#TEST 2:3 <> 7", {"1 F1//1/T1 2:3 0"}},
      {"#TEST 2:3 === 8", {"1 F1//1/T1 2:3 -1"}},
      {"#TEST 1:3 + 2:3 = 3:3", {"1 F1//1/T1 1:3 7"}},
      // VALUE moves the location, COND2 gives the diff text.
      {"#TEST 2:3 = 100; 3:2; \"line \" & 3:1", {"1 F1//1/T1 3:2 -93 [line b]"}},
      {"#TEST 2:3 = 100;; 1:1 & 2:1", {"1 F1//1/T1 2:3 -93 [ab]"}},
      // References to another form still report in the current form and part.
      {"#TEST F2:T2:1:2 = 5", {"1 F1//1/T1 1:2 -1"}},
      // #ERRFORMS prefers a reference to a listed form.
      {"#ERRFORMS F2\n#TEST 1:2 = F2:T2:1:2", {"1 F1//1/T1 1:2 -6"}},
      {"#TEST 1", {}},
      {"#TEST \"false\"", {"1 F1//1/T1 0:0 0"}},
  };
  // In 1:3 + 2:3 = 3:3 the sides are 107 and 100, giving 7 at the first reference, 1:3. With
  // #ERRFORMS F2, F2's value 4 is preferred over F1's 10, giving 4 - 10 = -6 at 1:2. A test with
  // no reference, such as "false", reports 0:0.
  for (const auto& c : cases) {
    // Each case is wrapped in form F1, part T1 and error 1 with message m.
    std::string text = std::string("#FORM F1\n#PART T1\n#ERROR 1\nm\n#END\n") + c.test + "\n#ENDERR\n";
    EXPECT_EQ(Errors(text), c.errors) << c.test;
  }
}

TEST(RepTests, LoopsContextAndData) {
  struct Case {
    const char* body;
    V errors;
  } cases[] = {
      {"#FORLINES 1..3,7\n#TEST LINE:2 = -1\n#END",
       {"1 F1//1/T1 1:2 11", "1 F1//1/T1 2:2 21", "1 F1//1/T1 3:2 31", "1 F1//1/T1 7:2 1"}},
      {"#FOREACHLINE T1\n#TEST LINE:1 <> \"b\"\n#END", {"1 F1//1/T1 2:1 0", "1 F1//1/T1 3:1 0"}},
      {"#FOREACHLINE F2;T2\n#TEST LINE:2 = 0\n#END", {"1 F2//1/T2 1:2 4"}},
      {"#FOREACHCLONE CL\n#TEST 1:1 = 5\n#END", {"1 F1/CL/2/CL 1:1 1"}},
      {"#TEST CL{code:\"02\"}:1:1 = 5", {"1 F1/CL/1/T1 1:1 1"}},
      {"#SET v = \"01\"\n#TEST CL{code:v}:1:1 = 6", {"1 F1/CL/1/T1 1:1 -1"}},
      {"#TEST CL{code:\"09\"}:1:1 = 5", {"1 F1/CL/1/T1 1:1 -5"}},
      {"#SET s = 1\n#SUMLINES s, T1, 3, LINE:1 = \"b\"\n#TEST s = 0", {"1 F1//1/T1 0:0 108"}},
      {"#FIND T1, 1, \"b\"\n#TEST LINE:2 < 25\n#END", {"1 F1//1/T1 3:2 5"}},
      {"#NEWGROUP 2\n#GROUPPART T1, 1, 3\n#END\n#FORGROUPLINES\n#TEST LINE:2 = 100\n#END",
       {"1 F1//1/group 2:2 7"}},
      {"#TEST InList(0, \"F1\", \"T1\", 1, \"b\") = 0", {"1 F1//1/T1 0:0 1"}},
      {"#TEST InListExt(0, \"F1\", \"T1\", 1, \"b\", 3) & InClone(0, \"F1\", \"CL\", 1, \"6\") & InCloneExt(0, \"F1\", \"CL\", 1, \"7\", 1) = 0",
       {"1 F1//1/T1 0:0 110"}},
      {"#TEST [code] = 0\n#SET cloneset = \"CL\"\n#SET part = \"CL\"\n#SET clone = 2\n#TEST [code] = 0",
       {"1 F1/CL/2/CL 0:0 2"}},
      {"#SET errpart = \"X\"\n#TEST 1:2 = 0", {"1 F1//1/X 1:2 10"}},
      {"#SET ErrPart = \"X\"\n#SET Line = 2\n#TEST LINE:2 = 0", {"1 F1//1/X 2:2 20"}},
      {"#TEST length(1:1 & substr(\"абв\", 2)) = 0", {"1 F1//1/T1 1:1 3"}},
      {"#TEST external(1:1, \"z\") = \"\"", {"1 F1//1/T1 1:1 0"}},
  };
  for (const auto& c : cases) {
    std::string text = std::string("#FORM F1\n#PART T1\n#ERROR 1\nm\n#END\n") + c.body + "\n#ENDERR\n";
    // Directive variables ignore case, as ErrPart and Line show. [code] reads the current clone's
    // params, so after choosing cloneset CL and clone 2 it differs from 0 by 2.
    auto errors = Errors(text, [](TRun& r) {
      // The external hook joins its first two arguments, giving external() a text result to
      // compare.
      r.tests.OnExternalFunc = [](const std::vector<std::string>& a) { return a[0] + a[1]; };
    });
    EXPECT_EQ(errors, c.errors) << c.body;
  }
}

// The translation maps form OLD onto F1's T1, so OLD:T1:2:2 reads 20. The default table fills F2's
// empty table segment with T2, which reads 4. The rank cases expect the values listed, and the
// #RANKS line inside the file to take effect for the 3:2|1 test after it.
TEST(RepTests, TranslationsDefaultTablesAndRanks) {
  auto setup = [](TRun& r) {
    r.tests.Translations.push_back({"OLD", "*", "T1", "F1", "", "T1"});
    r.tests.DefaultTables.push_back({"F2", "*", "T2"});
    r.tests.Ranks.push_back({"F1", "*", "T1", 3, "1;2"});
  };
  std::string text =
      "#FORM F1\n#PART T1\n#ERROR 1\nm\n#END\n"
      "#TEST OLD:T1:2:2 = 0\n#TEST F2::1:2 = 0\n#TEST 1:3|2 = 0\n#TEST 1:3|3 = 1\n#TEST 1:2|2 = 1\n"
      "#RANKS F1, *, *, 2, \"1,1\"\n#TEST 3:2|1 = 0\n#ENDERR\n";
  EXPECT_EQ(Errors(text, setup), (V{"1 F1//1/T1 2:2 20", "1 F1//1/T1 1:2 4",
                                      "1 F1//1/T1 1:3|3 -1", "1 F1//1/T1 1:2|2 -1", "1 F1//1/T1 3:2|1 3"}));
}

// Error 102 has limit 2, so only two of its five failing lines are reported. Enabling "101, 102"
// for F1/P1 hides F1's 103 and all of F2. Adding "*","*","*" afterwards shows everything again.
// "*","*","101" keeps 101 in both forms. Error 104 under #WHEN X runs only with location condition
// "x" or when OnCondition turns X on.
TEST(RepTests, EnablingWhenAndLimits) {
  std::string text =
      "#FORM F1\n#PART P1\n"
      "#ERROR 101\nm\n#END\n#TEST 0\n#ENDERR\n"
      "#ERROR 102, 2\nm\n#END\n#FORLINES 1..5\n#TEST 0;LINE:1\n#END\n#ENDERR\n"
      "#ERROR 103\nm\n#END\n#TEST 0\n#ENDERR\n"
      "#FORM F2\n#ERROR 101\nm\n#END\n#TEST 0\n#ENDERR\n"
      "#WHEN X\n#ERROR 104\nm\n#END\n#TEST 0\n#ENDERR\n#END\n";
  auto nos = [](const std::vector<std::string>& errors) {
    std::string s;
    // Keeps the error number plus the three characters after it, a space and the two-letter form,
    // e.g. "101 F1;".
    for (const auto& e : errors) s += e.substr(0, e.find(' ')) + e.substr(e.find(' '), 3) + ";";
    return s;
  };
  EXPECT_EQ(nos(Errors(text)), "101 F1;102 F1;102 F1;103 F1;101 F2;");
  EXPECT_EQ(nos(Errors(text, [](TRun& r) { r.tests.EnableErrors("F1", "P1", "101, 102"); })),
            "101 F1;102 F1;102 F1;");
  EXPECT_EQ(nos(Errors(text, [](TRun& r) {
              r.tests.EnableErrors("F1", "P1", "101");
              r.tests.EnableErrors("*", "*", "*");
            })),
            "101 F1;102 F1;102 F1;103 F1;101 F2;");
  EXPECT_EQ(nos(Errors(text, [](TRun& r) { r.tests.EnableErrors("*", "*", "101"); })), "101 F1;101 F2;");
  EXPECT_EQ(nos(Errors(text, [](TRun& r) { r.tests.LocConditions.push_back("x"); })),
            "101 F1;102 F1;102 F1;103 F1;101 F2;104 F2;");
  EXPECT_EQ(nos(Errors(text, [](TRun& r) {
              r.tests.OnCondition = [](const std::string& c, bool& on) { on = c == "X"; };
            })),
            "101 F1;102 F1;102 F1;103 F1;101 F2;104 F2;");
}

// Only error 2 is enabled, and it has no test, so nothing is reported. Progress still ticks for
// the three line iterations of disabled error 1 and for error 2 in the taken #IF branch. The #ELSE
// branch with errors 3 and 4 adds no tick.
TEST(RepTests, DisabledErrorsStillAdvanceTheProgress) {
  TRun r;
  r.Data("F1", kF1);
  r.Tests("#FORM F1\n#PART T1\n#FOREACHLINE T1\n#ERROR 1\nm\n#END\n#TEST 0\n#ENDERR\n#END\n"
          "#IF 1\n#ERROR 2\nm\n#END\n#ENDERR\n#ELSE\n#ERROR 3\nm\n#END\n#ENDERR\n#ERROR 4\nm\n#END\n#ENDERR\n#END\n");
  r.tests.EnableErrors("F1", "T1", "2");
  std::vector<std::string> progress;
  r.tests.OnTestProgress = [&](const std::string& form, const std::string& no, int64_t count, int64_t pos) {
    progress.push_back(form + ":" + no + " " + std::to_string(pos) + "/" + std::to_string(count));
  };
  r.Run();
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(progress, (V{"F1:1 1/5", "F1:1 2/5", "F1:1 3/5", "F1:2 4/5"}));
}

// Terminate, called from the progress callback of error 2, stops the run before that block
// reports, so only error 1 is collected and the second tests file never runs. Run returns false,
// OnTerminated fires instead of OnCompleted, and no error file is written.
TEST(RepTests, TerminationStopsAtTheNextErrorBlockAndWritesNoFile) {
  TRun r;
  r.Data("F1", kF1);
  r.Tests("#ERROR 1\nm\n#END\n#TEST 0\n#ENDERR\n#ERROR 2\nm\n#END\n#TEST 0\n#ENDERR\n");
  r.Tests("#ERROR 3\nm\n#END\n#TEST 0\n#ENDERR\n");
  bool terminated = false, completed = false;
  r.tests.OnTerminated = [&] { terminated = true; };
  r.tests.OnCompleted = [&] { completed = true; };
  r.tests.OnTestProgress = [&](const std::string&, const std::string& no, int64_t, int64_t) {
    if (no == "2") r.tests.Terminate();
  };
  r.tests.TestsFileName = r.folder.Path("errors.xml");
  EXPECT_FALSE(r.tests.Run());
  EXPECT_TRUE(terminated);
  EXPECT_FALSE(completed);
  EXPECT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.folder.Read("errors.xml"), "<missing>");
}

TEST(RepTests, RuntimeErrorEndsTheRunButKeepsWhatWasCollected) {
  TRun r;
  r.Data("F1", kF1);
  // substr receives "a" from 1:1 where an integer is needed, so ERelRuntimeError ends the run at
  // the second test. The failure at 1:3 from the first test is still written, OnCompleted still
  // fires, and the third test, at 2:3, never runs.
  r.Tests("#FORM F1\n#PART T1\n#ERROR 1\nm\n#END\n#TEST 1:3 = 0\n#TEST substr(\"abc\", 1:1) = 0\n#TEST 2:3 = 0\n#ENDERR\n");
  bool completed = false;
  r.tests.OnCompleted = [&] { completed = true; };
  r.tests.TestsFileName = r.folder.Path("errors.xml");
  try {
    r.tests.Run();
    ADD_FAILURE() << "no error";
  } catch (const ERelRuntimeError& e) {
    EXPECT_STREQ(e.what(), "\"a\" не является целым числом");
  }
  EXPECT_TRUE(completed);
  std::string file = r.folder.Read("errors.xml");
  EXPECT_NE(file.find("line=\"1\" col=\"3\""), std::string::npos) << file;
  EXPECT_EQ(file.find("line=\"2\" col=\"3\""), std::string::npos) << file;
}

TEST(RepTests, SyntaxErrorRunsNothing) {
  TRun r;
  r.Data("F1", kF1);
  r.Tests("#ERROR 1\nm\n#END\n#TEST 0\n#ENDERR\n");
  r.Tests("#ERROR 2\nm\n#END\n#TEST 1 = = 2\n#ENDERR\n");
  bool completed = false;
  r.tests.OnCompleted = [&] { completed = true; };
  r.tests.TestsFileName = r.folder.Path("errors.xml");
  try {
    r.tests.Run();
    ADD_FAILURE() << "no error";
  } catch (const EIngLexException& e) {
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(e.Col(), 10);
  }
  EXPECT_TRUE(r.errors.empty());
  EXPECT_FALSE(completed);
  EXPECT_EQ(r.folder.Read("errors.xml"), "<missing>");
}

TEST(RepTests, MissingFilesAreReportedOrSkipped) {
  HeadlessUiServices ui;
  SetUiServices(&ui);
  TRun r;
  r.tests.Forms.push_back({"F9", r.folder.Path("nodata.xml")});
  r.tests.Tests.push_back({r.folder.Path("notests.txt"), nullptr});
  // Only the missing tests file is logged through the UI services. The missing data file is not
  // logged, and its reference reads as empty, so F9:T:1:1 = "" holds. #ALERT evaluates its
  // arguments and logs them joined by a newline, so 1 + 1 becomes "2".
  r.Tests("#FORM F9\n#ERROR 1\nm\n#END\n#TEST F9:T:1:1 = \"\"\n#ENDERR\n#ALERT 1 + 1, \"x\"");
  EXPECT_TRUE(r.tests.Run());
  SetUiServices(nullptr);
  ASSERT_EQ(ui.Log().size(), 2u);
  EXPECT_EQ(ui.Log()[0].text, "Отсутствует файл: " + r.folder.Path("notests.txt"));
  EXPECT_EQ(ui.Log()[1].text, "2\nx");
  EXPECT_TRUE(r.errors.empty());
}

TEST(RepTests, ErrorFileOrderingSharingAndDeduplication) {
  TRun r;
  r.Data("F1", kF1);
  r.Data("F2", R"(<table id="T2"><line id="1"><col id="1">b</col></line></table>)");
  // F2 is named first, so its errors come first; error "10" sorts before "9";
  // the repeated failure at 1:1 of error 9 is written once.
  r.Tests(R"(#FORM F2
#FORM F1
#PART T1
#ERROR 9
nine
#END
#TEST 1:1 = "x"
#TEST 1:1 = "y"
#ENDERR
#ERROR 10
ten
#END
#TEST 2:1 = "x"
#TEST 3:1 = "x"
#ENDERR
#SET clone = 0
#DETAILS 5
none
#END
#TEST 0
#ENDERR
#SET clone = 1
#FORM F2
#PART T2
#ERROR 1
one
#END
#TEST 1:1 = "x"
#ENDERR
)");
  // Because clone is set to 0, the #DETAILS block's failure is written under kind 2 with its text
  // and no details element.
  EXPECT_EQ(r.Run(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<kinds>\r\n<kind id=\"1\">\r\n"
            "<form id=\"F2\" caption=\"F2\">\r\n<ref cloneset=\"\" table=\"T2\">\r\n<error no=\"1\">\r\n"
            "<text>one</text>\r\n<details clone=\"1\" line=\"1\" col=\"1\" rank=\"0\" diff=\"0\" diffText=\"\">\r\n"
            "<col id=\"1\">b</col>\r\n</details>\r\n</error>\r\n</ref>\r\n</form>\r\n"
            "<form id=\"F1\" caption=\"F1\">\r\n<ref cloneset=\"\" table=\"T1\">\r\n<error no=\"10\">\r\n"
            "<text>ten</text>\r\n<details clone=\"1\" line=\"2\" col=\"1\" rank=\"0\" diff=\"0\" diffText=\"\">\r\n"
            "<col id=\"1\">b</col>\r\n<col id=\"2\">20</col>\r\n<col id=\"3\">7</col>\r\n</details>\r\n"
            "<details clone=\"1\" line=\"3\" col=\"1\" rank=\"0\" diff=\"0\" diffText=\"\">\r\n"
            "<col id=\"1\">b</col>\r\n<col id=\"2\">30</col>\r\n<col id=\"3\">100</col>\r\n</details>\r\n"
            "</error>\r\n<error no=\"9\">\r\n<text>nine</text>\r\n"
            "<details clone=\"1\" line=\"1\" col=\"1\" rank=\"0\" diff=\"0\" diffText=\"\">\r\n"
            "<col id=\"1\">a</col>\r\n<col id=\"2\">10</col>\r\n<col id=\"3\">100</col>\r\n</details>\r\n"
            "</error>\r\n</ref>\r\n</form>\r\n</kind>\r\n<kind id=\"2\">\r\n<form id=\"F1\" caption=\"F1\">\r\n"
            "<ref cloneset=\"\" table=\"T1\">\r\n<error no=\"5\">\r\n<text>none</text>\r\n</error>\r\n</ref>\r\n"
            "</form>\r\n</kind>\r\n</kinds>\r\n");
  // Error 9 twice, error 10 twice, error 5 and error 1 make the six records.
  EXPECT_EQ(r.errors.size(), 6u);  // the handler sees the repeated failure too
}

TEST(RepTests, ListingModeFindsFormsAndActiveRelations) {
  TRun r;
  r.Tests(R"(#FORM F1
#PART T1
#ERROR 1
m
#END
#TEST 1:1 = F2:T2:1:1 AND group:1:2 = 0
#ENDERR
#ERROR 2
m
#END
#IF 1:1 = 5
#TEST 1:2 = 0
#ELSE
#TEST T3:1:1 = 0
#END
#ENDERR
#WHEN never
#ERROR 3
m
#END
#TEST InList(0, "F3", "T", 1, 1)
#ENDERR
#END
)");
  // DependsOnForms appends the forms the tests name, from #FORM, references, WHEN-guarded blocks
  // and InList arguments, after the existing F0. group:1:2 adds no form.
  std::vector<std::string> forms{"F0"};
  r.tests.DependsOnForms(forms);
  EXPECT_EQ(forms, (V{"F0", "F1", "F2", "F3"}));
  std::vector<std::string> active;
  // As the two calls show, an error is listed as form, part and number when every table it
  // references is among the given pairs. Error 1 needs F2/T2, error 2 needs T3 from its #ELSE
  // branch, and error 3 needs F3/T.
  r.tests.ActiveRelations({"F1\tT1", "F2\tT2"}, active);
  EXPECT_EQ(active, (V{"F1\tT1\t1"}));
  active.clear();
  r.tests.ActiveRelations({"F1\tT1", "F1\tT3", "F3\tT"}, active);
  EXPECT_EQ(active, (V{"F1\tT1\t2", "F1\tT1\t3"}));
}

TEST(RepTests, MultiCompanyRun) {
  TRun r;
  r.folder.WriteData("c1.xml", "F1", R"(<table id="T1"><line id="1"><col id="1">1</col></line></table>)");
  r.folder.WriteData("c2.xml", "F1", R"(<table id="T1"><line id="1"><col id="1">2</col></line></table>)");
  r.folder.WriteData("other.xml", "F5", R"(<table id="T1"><line id="1"><col id="1">2</col></line></table>)");
  r.Tests("#FORM F1\n#PART T1\n#ERROR 7\nm\n#END\n#TEST 1:1 = 1\n#ENDERR\n#ERROR 8\nm\n#END\n#TEST 0\n#ENDERR\n");
  // A frozen progress clock makes the logged progress text repeatable.
  SetProgressClock([] { return uint64_t{0}; }, [](uint64_t) {});
  HeadlessUiServices ui;
  SetUiServices(&ui);
  std::vector<int> calls;
  // The loader runs once per company, 1 then 2, and only error 7 of F1/T1 is checked. Company 1's
  // value 1 passes, so only a multy section for company 2 is written, and error 8 is never tested.
  r.tests.RunMultiTests(2, "F1", "T1", "7", r.folder.Path("multi.xml"), [&](int n) {
    calls.push_back(n);
    r.tests.Forms.push_back({"F1", r.folder.Path("c" + std::to_string(n) + ".xml")});
    r.tests.Forms.push_back({"F5", r.folder.Path("other.xml")});
    r.tests.Tests.push_back({r.folder.Path("ignored.txt"), nullptr});
  });
  SetUiServices(nullptr);
  SetProgressClock(nullptr, nullptr);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // Tests files that the loader adds are dropped again, leaving only the one registered before the
  // run.
  EXPECT_EQ(r.tests.Tests.size(), 1u);
  EXPECT_TRUE(r.tests.TestsFileName.empty());
  std::string file = r.folder.Read("multi.xml");
  EXPECT_NE(file.find("<multy id=\"2\">\r\n<kind id=\"1\">\r\n<form id=\"F1\""), std::string::npos) << file;
  EXPECT_EQ(file.find("<multy id=\"1\">"), std::string::npos) << file;
  EXPECT_EQ(file.find("no=\"8\""), std::string::npos) << file;
  ASSERT_FALSE(ui.ProgressLog().empty());
  // The first progress entry carries the caption, form, error and company count, and every
  // progress dialog opened is closed by the end.
  EXPECT_EQ(ui.ProgressLog()[0],
            "Проверка отдельных соотношений|F1, Соотношения:7. Идет проверка компании 1 из2|1/2");
  EXPECT_EQ(ui.OpenProgressDialogs(), 0);
}

// Find takes a file, an optional XSL and a path. A match element and value pick an item, a further
// path returns a sibling of the matched element, and a number picks the occurrence. Code 2's
// second name is "Second", and a lone "3" takes the third name in the document. An empty result
// path returns the matched value itself, and an XSL is applied before the path is read.
TEST(RepTests, FindLooksValuesUpInXmlDocuments) {
  TRun r;
  r.folder.Write("doc.xml",
                 "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root><item><code>1</code><name>One</name></item>"
                 "<item><code>2</code><name>Two</name><name>Second</name></item></root>");
  r.folder.Write("doc2.xml", "<root><item/><item/></root>");
  r.folder.Write("sel.xsl", R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><r selected="1"><v><xsl:value-of select="count(//item)"/></v></r></xsl:template>
</xsl:stylesheet>)X");
  TFindFunction& find = r.tests.Find();
  find.SetAlias("", r.folder.Path(""));
  find.SetAlias("data", r.folder.Path(""));
  struct Case {
    std::vector<std::string> args;
    const char* result;
  } cases[] = {
      {{"doc.xml", "", "code", "2", "name", "2"}, "Second"},
      {{"doc.xml", "", "name"}, "One"},
      {{"doc.xml", "", "name", "3"}, "Second"},
      {{"doc.xml", "", "code", "3", ""}, ""},
      {{"doc.xml", "", "code", "1", ""}, "1"},
      {{"file://<data>doc.xml", "", "code", "1", "name"}, "One"},
      {{"doc2.xml", "sel.xsl", "r/v"}, "2"},
      {{"missing.xml", "", "name"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(find.Call(c.args), c.result) << c.args[0] << " " << c.args.back();
  // A malformed path raises ERelRuntimeError, whereas a missing file just yields an empty result.
  EXPECT_THROW(find.Call({"doc.xml", "", "]bad["}), ERelRuntimeError);
  // An alias set to empty reads back empty.
  find.SetAlias("data", "");
  EXPECT_EQ(find.Alias("data"), "");
}

}  // namespace
}  // namespace vexa
