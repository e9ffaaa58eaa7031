#include "frame/object_factory.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

// Stand-ins for built-in classes, on the library's own interfaces.
struct FakeWindows : AutomationObject {
  FakeWindows() : AutomationObject("vexaWindows") {
    Bind("userName", [](CallArgs&) { return Variant("tester"); });
  }
};

struct FakeTests : AutomationObject {
  FakeTests() : AutomationObject("vexaTests") {
    // Records each call as "alias=address" so a test can check the call the factory makes before
    // it hands the object out.
    Bind("setFindFunctionAlias", [this](CallArgs& a) {
      aliases.push_back(a.Str(0) + "=" + a.Str(1));
      return Variant();
    });
  }
  std::vector<std::string> aliases;
};

struct FailingStorage : AutomationObject {
  // Throws from the constructor so that the maker fails, which exercises the factory's conversion
  // of exceptions into AutomationError.
  FailingStorage() : AutomationObject("vexaStorage") { throw std::runtime_error("нет памяти"); }
};

class Factory : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAutomationClass("vexaWindows", [] { return MakeRef<FakeWindows>(); });
    RegisterAutomationClass("vexaReport", [] { return MakeRef<FakeWindows>(); });
    RegisterAutomationClass("vexaTests", [] { return MakeRef<FakeTests>(); });
  }
  void TearDown() override {
    // An empty maker removes a registration. "vexaStorage" is listed because one test registers
    // it.
    for (const char* name : {"vexaWindows", "vexaReport", "vexaTests", "vexaStorage"})
      RegisterAutomationClass(name, nullptr);
    // Clears the provider so that later tests start without a start address.
    SetStartAddressProvider(nullptr);
  }
};

TEST_F(Factory, ComparesNamesWithoutRegardToCase) {
  for (const char* name : {"vexaWindows", "VEXAWINDOWS", "vexawindows"}) {
    Variant v = CreateAutomationObject(name);
    ASSERT_EQ(v.Type(), VarType::Object) << name;
    EXPECT_EQ(Invoke(*v.AsObject(), "userName").AsString(), "tester");
  }
}

TEST_F(Factory, MakesANewObjectEveryCall) {
  Variant a = CreateAutomationObject("vexaWindows");
  Variant b = CreateAutomationObject("vexaWindows");
  EXPECT_NE(a.AsObject().get(), b.AsObject().get());
  // The variant holds the only reference, because the factory keeps none for classes other than
  // vexaReport.
  EXPECT_EQ(a.AsObject()->RefCount(), 1);
}

TEST_F(Factory, UnansweredNamesGiveNullWithoutError) {
  // "FileSystemObject" goes on to the plug-in lookup, so this expects that no plug-in in the
  // modules folder declares any of these names.
  for (const char* name : {"", "VexaCompare", "noSuchClass", "FileSystemObject"})
    EXPECT_TRUE(CreateAutomationObject(name).IsNull()) << name;
  // A built-in name whose class is not registered gives null too.
  EXPECT_FALSE(IsAutomationClassRegistered("vexaHTTP"));
  EXPECT_TRUE(CreateAutomationObject("vexaHTTP").IsNull());
  // The name differs from every built-in name, so it throws even though it resembles one.
  EXPECT_THROW(RegisterAutomationClass("VexaCompare", [] { return ObjectRef(); }), std::logic_error);
  EXPECT_THROW(RegisterAutomationClass("FileSystemObject", [] { return ObjectRef(); }),
               std::logic_error);
}

TEST_F(Factory, ReportObjectsKeepAReferenceOfTheirOwn) {
  // The spelling differs in case but still matches. The factory keeps one reference itself and the
  // variant holds the other, which gives 2.
  Variant report = CreateAutomationObject("VexaReport");
  ASSERT_EQ(report.Type(), VarType::Object);
  EXPECT_EQ(report.AsObject()->RefCount(), 2);
  EXPECT_EQ(CreateAutomationObject("vexaWindows").AsObject()->RefCount(), 1);
}

TEST_F(Factory, TestsObjectsGetTheApplicationBaseAsTheirFindAlias) {
  // The last "/" gives the base "/opt/app/pages/", so the factory calls setFindFunctionAlias("",
  // "/opt/app/pages/") and the recorded entry is "=/opt/app/pages/".
  SetStartAddressProvider([] { return std::string("/opt/app/pages/start.html"); });
  Variant tests = CreateAutomationObject("vexaTests");
  auto* t = static_cast<FakeTests*>(tests.AsObject().get());
  EXPECT_EQ(t->aliases, std::vector<std::string>{"=/opt/app/pages/"});

  // Without a provider the start address is empty, ApplicationBase("") is "", and the recorded
  // entry is just "=".
  SetStartAddressProvider(nullptr);
  tests = CreateAutomationObject("VEXATESTS");
  t = static_cast<FakeTests*>(tests.AsObject().get());
  EXPECT_EQ(t->aliases, std::vector<std::string>{"="});
}

TEST_F(Factory, ConstructionErrorsReachTheCaller) {
  RegisterAutomationClass("vexaStorage", [] { return MakeRef<FailingStorage>(); });
  try {
    CreateAutomationObject("vexaStorage");
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Description(), "нет памяти");
    // The maker threw a plain std::runtime_error, so the code is E_UNEXPECTED and the message is
    // kept unchanged.
    EXPECT_EQ(e.Code(), kEUnexpected);
  }
}

TEST(ApplicationBase, IsTheContainerRootOrTheFolder) {
  struct Case {
    const char* start;
    const char* base;
  } cases[] = {
      {"mk:@MSITStore:/opt/app/help.chm::/pages/start.html", "mk:@MSITStore:/opt/app/help.chm::/"},
      {"MK:@MSITSTORE:/A/B.CHM::/X.HTM", "MK:@MSITSTORE:/A/B.CHM::/"},
      {"file:///opt/app/start.html", "file:///opt/app/"},
      {"C:\\Reports\\start.htm", "C:\\Reports\\"},
      {"http://host/app/index.html?x=1", "http://host/app/"},
      {"start.html", ""},
      {"", ""},
  };
  // The first two cases stop after "::/" regardless of the case of the rest. In the query case the
  // last "/" comes before "index.html?x=1", so the base ends at "app/".
  for (const Case& c : cases) EXPECT_EQ(ApplicationBase(c.start), c.base) << c.start;
}

TEST(RegistrationSwitches, AreRecognisedInAnyCaseAfterDashOrSlash) {
  for (const char* yes : {"-regserver", "/RegServer", "-UNREGSERVER", "/unregserver"})
    EXPECT_TRUE(IsRegistrationSwitch(yes)) << yes;
  // "--regserver" leaves "-regserver" after the first character and so does not match. "/" and ""
  // are shorter than two characters.
  for (const char* no : {"regserver", "--regserver", "-regserver2", "/", "", "HIDDEN"})
    EXPECT_FALSE(IsRegistrationSwitch(no)) << no;
}

}  // namespace
}  // namespace vexa
