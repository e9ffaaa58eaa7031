#include "base/work_folders.h"

#include <gtest/gtest.h>

#include <set>

#include "base/fs_util.h"

namespace vexa {
namespace {

TEST(WorkFolders, FolderIsCreatedUnderLocalApplicationData) {
  std::string f = GetWorkFolder("vexaDatas/sub");
  EXPECT_EQ(f, LocalAppDataFolder() + "vexaDatas/sub");
  EXPECT_TRUE(DirectoryExists(f));
  EXPECT_EQ(LocalAppDataFolder().back(), '/');
}

TEST(WorkFolders, TempNamesFollowTheirExtensionRules) {
  std::string plain = MakeTempFileName("names");
  std::string dotted = MakeTempFileName("names", ".ppp");
  std::string bare = MakeTempFileName("names", "xml");
  std::string folder = GetWorkFolder("names") + "/";
  ASSERT_EQ(plain.rfind(folder, 0), 0u);
  EXPECT_NE(plain.find('.', folder.size()), std::string::npos);
  EXPECT_TRUE(dotted.ends_with(".ppp") && dotted.find('.', folder.size()) == dotted.size() - 4);
  EXPECT_TRUE(bare.ends_with(".xml") && bare.find('.', folder.size()) == bare.size() - 4);
  EXPECT_FALSE(FileExists(plain));
}

TEST(WorkFolders, NamesMadeWithinOneMillisecondDiffer) {
  std::set<std::string> names;
  uint64_t start = TickCount();
  int made = 0;
  while (TickCount() == start && made < 1000) {
    names.insert(MakeTempFileName("names"));
    names.insert(MakeTempFileName("names", ".ppp"));
    made += 2;
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(made));
  EXPECT_GE(made, 2);
}

TEST(WorkFolders, CounterIsPositiveAndIncreasing) {
  int32_t a = NextTempCounter();
  int32_t b = NextTempCounter();
  EXPECT_GT(a, 0);
  EXPECT_EQ(b, a + 1);
}

TEST(WorkFolders, WriteFileSafelyReplacesOrLeavesTheOldFile) {
  std::string dir = GetWorkFolder("safe-write");
  std::string file = dir + "/f.txt";
  ASSERT_TRUE(WriteFileSafely(file, "old"));
  ASSERT_TRUE(WriteFileSafely(file, "new"));
  std::string content;
  ASSERT_TRUE(ReadWholeFile(file, content));
  EXPECT_EQ(content, "new");
  EXPECT_FALSE(WriteFileSafely(dir + "/missing-folder/f.txt", "x"));
  EXPECT_TRUE(DeleteTree(dir));
  EXPECT_FALSE(DirectoryExists(dir));
}

}  // namespace
}  // namespace vexa
