#include "base/program_files.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "base/testing/test_locations.h"
#include "base/work_folders.h"

namespace vexa {
namespace {

// An installed tree is recognised from the executable's own folder, wherever
// the tree was unpacked, as long as the package folders are there.
TEST(ProgramFiles, InstalledTreeIsFoundFromTheExecutablesFolder) {
  const std::string root = testing::FreshFolder("program-files-installed");
  ASSERT_TRUE(MakeDirs(root + "/usr/bin") && MakeDirs(root + "/usr/sbin") && MakeDirs(root + "/usr/lib/vexa"));
  ASSERT_TRUE(MakeDirs(root + "/usr/share/vexa/examples"));
  const std::string usr = root + "/usr/";
  for (const std::string& exeFolder : {root + "/usr/bin", root + "/usr/bin/", root + "/usr/sbin",
                                       root + "/usr/lib/vexa", root + "/usr/lib/vexa//"}) {
    SCOPED_TRACE(exeFolder);
    const TProgramLayout layout = ProgramLayoutFor(exeFolder, "/src/vexa");
    EXPECT_TRUE(layout.installed);
    EXPECT_EQ(layout.prefix, usr);
    EXPECT_EQ(layout.Folder(TProgramFiles::Data), usr + "share/vexa/");
    EXPECT_EQ(layout.Folder(TProgramFiles::Demo), usr + "share/vexa/examples/");
    EXPECT_EQ(layout.Folder(TProgramFiles::Modules), usr + "lib/vexa/");
    EXPECT_EQ(layout.Folder(TProgramFiles::Helpers), usr + "lib/vexa/");
  }
}

// Each package brings one of the two folders: the command line alone has
// its helpers in lib/vexa and no data, and still counts as installed.
TEST(ProgramFiles, EitherPackageFolderMarksAnInstall) {
  const std::string root = testing::FreshFolder("program-files-tools-only");
  ASSERT_TRUE(MakeDirs(root + "/usr/bin") && MakeDirs(root + "/usr/lib/vexa"));
  const TProgramLayout layout = ProgramLayoutFor(root + "/usr/bin", "/src/vexa");
  EXPECT_TRUE(layout.installed);
  EXPECT_EQ(layout.helpers, root + "/usr/lib/vexa/");
  EXPECT_EQ(layout.demo, root + "/usr/share/vexa/examples/");  // named, though not there
}

// Anything else is a build: files beside the executable, the demo in the
// source tree. A bin folder without the package folders is not an install,
// nor is a folder whose name merely ends in "bin".
TEST(ProgramFiles, OtherFoldersAreABuildTree) {
  const std::string root = testing::FreshFolder("program-files-build");
  ASSERT_TRUE(MakeDirs(root + "/build/release/tools") && MakeDirs(root + "/copy/bin") &&
              MakeDirs(root + "/mybin") && MakeDirs(root + "/share/vexa"));
  for (const std::string& exeFolder : {root + "/build/release/tools", root + "/copy/bin", root + "/mybin"}) {
    SCOPED_TRACE(exeFolder);
    const TProgramLayout layout = ProgramLayoutFor(exeFolder, "/src/vexa/");
    EXPECT_FALSE(layout.installed);
    EXPECT_EQ(layout.prefix, "");
    EXPECT_EQ(layout.data, exeFolder + "/");
    EXPECT_EQ(layout.modules, exeFolder + "/");
    EXPECT_EQ(layout.helpers, exeFolder + "/");
    EXPECT_EQ(layout.demo, "/src/vexa/examples/");
  }
  EXPECT_EQ(ProgramLayoutFor("", "/src").data, "./");
}

// This test program runs in the build: its files are beside it and the demo
// is the checkout's.
TEST(ProgramFiles, TheRunningProgramIsInItsBuild) {
  const TProgramLayout& layout = ProgramLayout();
  EXPECT_FALSE(layout.installed);
  EXPECT_EQ(ProgramFilesFolder(TProgramFiles::Modules), ProgramFolder());
  EXPECT_EQ(ProgramFilesFolder(TProgramFiles::Demo), testing::ExamplesDir() + "/");
  EXPECT_TRUE(FileExists(ProgramFilesFolder(TProgramFiles::Demo) + "index.html"));
}

}  // namespace
}  // namespace vexa
