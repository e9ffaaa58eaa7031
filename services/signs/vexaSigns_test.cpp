#include "services/signs/vexaSigns.h"

#include <gtest/gtest.h>

#include "base/testing/test_files.h"
#include "frame/object_factory.h"
#include "services/script_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

TEST(vexaSigns, EveryMemberAnswersEmptyOrNegativeAtOnce) {
  std::string dir = testing::FreshFolder("signs");
  testing::WriteFile(dir + "/report.xml", "<form/>");
  RegisterSignsAutomationClasses();
  Variant created = CreateAutomationObject("vexasigns");
  ASSERT_EQ(created.Type(), VarType::Object);
  AutomationObject& signs = *created.AsObject();

  // An existing file, a hash type, a missing file and odd values alike.
  EXPECT_EQ(Invoke(signs, "MakeHash", {dir + "/report.xml"}).AsString(), "");
  EXPECT_EQ(Invoke(signs, "MakeHash", {dir + "/report.xml", "MD5"}).AsString(), "");
  EXPECT_EQ(Invoke(signs, "MakeHash", {dir + "/missing.xml"}).AsString(), "");
  EXPECT_EQ(Invoke(signs, "SignString", {"текст", "key-1"}).AsString(), "");
  for (const char* sign : {"", "abc", "MIIB..."}) {
    EXPECT_FALSE(Invoke(signs, "TestStringSignLocaly", {"текст", sign, "open key"}).AsBool());
  }
  // An address nobody serves: nothing is contacted, the answer is 0.
  EXPECT_EQ(Invoke(signs, "TestStringSignRemotly", {"s", "sign", "http://127.0.0.1:9/"}).AsInt(), 0);
  // Wrong argument counts are still the frame's errors.
  EXPECT_THROW(Invoke(signs, "SignString", {"only one"}), AutomationError);
}

TEST(SignsScript, APageGetsItsAnswers) {
  if (testing::VexaProgram().empty()) GTEST_SKIP() << "the vexa program is not built";
  const std::string data = vexa::testing::TestDataDir() + "/services/";
  auto run = testing::RunVexaScript({data + "signs_page.js", data + "signs_page.js"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, testing::ReadFile(data + "signs_page.out")) << run.err;
}

}  // namespace
}  // namespace vexa
