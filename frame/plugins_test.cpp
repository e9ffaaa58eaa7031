#include "frame/plugins.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/object_factory.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

// A folder of plug-in modules copied from the built test modules.
class PluginFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / (std::string("plugins_") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void Install(const std::string& module, const std::string& as = {}) {
    fs::copy_file(fs::path(vexa::testing::Location("TEST_PLUGIN_DIR")) / (module + ".so"),
                  dir / (as.empty() ? module + ".so" : as));
  }
  std::string Caption(PluginClassTable& table, const std::string& cls) {
    ObjectRef obj = ObjectRef::Adopt(static_cast<AutomationObject*>(table.Create(cls, kIIDDispatch)));
    return obj ? GetProperty(*obj, "Caption").AsString() : "(null)";
  }

  fs::path dir;
};

TEST_F(PluginFolder, SortsEntriesAndKeepsDuplicatesOnce) {
  Install("xvexatest");
  Install("xvexatest_dup");
  Install("xvexatest_silent");
  Install("xvexatest_noentry");
  Install("xvexatest", "other.so");       // not a plug-in name
  fs::create_directory(dir / "xvexa_folder.so");  // not a file
  PluginClassTable table(dir.string(), "xvexa");
  std::vector<std::string> texts;
  for (const auto& e : table.Entries()) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "dupclass={AAAAAAAA-0000-0000-0000-000000000001}",
                       "DupClass={BBBBBBBB-0000-0000-0000-000000000001}",
                       "vexaFrameTest={A0C8A031-BA90-4E22-9159-98515593D4C2}",
                       "vexaStorage={A0C8A031-BA90-4E22-9159-98515593D4C2}",
                   }));
  // The name declared twice with different identifiers: the entry sorting
  // first wins, though its module was listed second.
  EXPECT_EQ(Caption(table, "DUPCLASS"), "xvexatest_dup");
  // The same text in another case is one entry, the first module's.
  EXPECT_EQ(Caption(table, "vexaframetest"), "xvexatest");
  EXPECT_EQ(Caption(table, "nothing"), "(null)");
  EXPECT_EQ(Caption(table, ""), "(null)");
}

TEST_F(PluginFolder, IsBuiltOnceOnFirstLookup) {
  PluginClassTable early(dir.string(), "xvexa");
  PluginClassTable late(dir.string(), "xvexa");
  EXPECT_EQ(Caption(early, "vexaFrameTest"), "(null)");
  Install("xvexatest");
  // Installed after the first lookup: not seen.
  EXPECT_EQ(Caption(early, "vexaFrameTest"), "(null)");
  // Installed before any lookup: seen.
  EXPECT_EQ(Caption(late, "vexaFrameTest"), "xvexatest");
}

TEST_F(PluginFolder, ModulesWithoutClassesAreSkipped) {
  Install("xvexatest_silent");
  Install("xvexatest_noentry");
  fs::path junk = dir / "xvexa_junk.so";
  FILE* f = fopen(junk.c_str(), "w");
  fputs("not a module", f);
  fclose(f);
  PluginClassTable table(dir.string(), "xvexa");
  EXPECT_TRUE(table.Entries().empty());
}

TEST(ProcessPlugins, ServeOnlyNamesNoBuiltInClassAnswers) {
  // The test modules lie beside this program, and xvexatest declares the
  // built-in name vexaStorage too.
  ASSERT_EQ(ProgramFolder(), vexa::testing::Location("TEST_PLUGIN_DIR") + "/");
  Variant v = CreateAutomationObject("VEXAFRAMETEST");
  ASSERT_EQ(v.Type(), VarType::Object);
  EXPECT_EQ(GetProperty(*v.AsObject(), "Caption").AsString(), "xvexatest");
  EXPECT_FALSE(IsAutomationClassRegistered("vexaStorage"));
  EXPECT_TRUE(CreateAutomationObject("vexaStorage").IsNull());
  EXPECT_TRUE(CreateAutomationObject("FileSystemObject").IsNull());
  EXPECT_TRUE(CreateAutomationObject("VexaCompare").IsNull());
}

}  // namespace
}  // namespace vexa
