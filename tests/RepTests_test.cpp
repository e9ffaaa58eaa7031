/*
 * Runs TRepTests end to end on data written to a test folder and compares the error file it writes
 * byte for byte. TRun bundles the folder, the tested object and the errors it reports. Data and
 * Tests register input files. Run has to come after them, since it sets the error file name and
 * then runs.
 */
#include "tests/RepTests.h"

#include <gtest/gtest.h>

#include "base/ui_services.h"
#include "formulas/ing_lex.h"
#include "tests/rel_test_util.h"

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

  TRun() {
    // The lambda captures this, so a TRun must stay where it was built: a copy would still report
    // into the original's errors.
    tests.OnError = [this](const TErrorRecord& r) { errors.push_back(r); };
  }
  void Data(const std::string& form, const std::string& body) {
    tests.Forms.push_back({form, folder.WriteData(form + ".xml", form, body)});
  }
  // Names the files t0.txt, t1.txt and so on by how many tests are already registered, so each
  // call writes a new file.
  void Tests(const std::string& text) { tests.Tests.push_back({folder.Write("t" + std::to_string(tests.Tests.size()) + ".txt", text)}); }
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

}  // namespace
}  // namespace vexa
