// Finding a program along PATH: the first folder holding a file that may be
// run, never a folder of that name or a file without the right to run it.

#include "base/fs_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/testing/test_files.h"

namespace vexa {
namespace {

TEST(FindInPath, TakesTheFirstFolderWithAProgramOfThatName) {
  const std::string dir = testing::FreshFolder("find-in-path");
  testing::WriteFile(dir + "/plain/tool", "not a program");
  MakeDirs(dir + "/folder/tool");
  testing::WriteFile(dir + "/bin/tool", "#!/bin/sh\n");
  testing::WriteFile(dir + "/later/tool", "#!/bin/sh\n");
  ::chmod((dir + "/bin/tool").c_str(), 0755);
  ::chmod((dir + "/later/tool").c_str(), 0755);
  const char* saved = std::getenv("PATH");
  const std::string old = saved ? saved : "";
  ::setenv("PATH", (dir + "/plain::" + dir + "/folder:" + dir + "/bin/:" + dir + "/later").c_str(), 1);
  EXPECT_EQ(FindInPath("tool"), dir + "/bin/tool");
  EXPECT_EQ(FindInPath("no-such-tool"), "");
  EXPECT_EQ(FindInPath(""), "");
  ::setenv("PATH", old.c_str(), 1);
  // A name with a "/" is taken as it is.
  EXPECT_EQ(FindInPath(dir + "/later/tool"), dir + "/later/tool");
  EXPECT_EQ(FindInPath(dir + "/plain/tool"), "");
}

}  // namespace
}  // namespace vexa
