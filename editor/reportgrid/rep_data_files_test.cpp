#include "editor/reportgrid/rep_data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

#include "base/fs_util.h"
#include "services/locked_file_stream.h"

namespace vexa {
namespace {

std::string TempPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = IncludeTrailingSlash(tmp ? tmp : "/tmp") + "repfiles/";
  MakeDirs(dir);
  return dir + name;
}

TEST(RepDataFiles, SaveHandsTheOldContentOverAndReplacesIt) {
  std::string path = TempPath("save.xml");
  ::unlink(path.c_str());
  SaveRepDataFile(path, [](TStream* existing) {
    EXPECT_EQ(existing, nullptr);
    return std::string("first");
  });
  SaveRepDataFile(path, [](TStream* existing) {
    EXPECT_NE(existing, nullptr);
    return existing->ReadAll() + " second";
  });
  WaitForPendingMoves();
  std::string content;
  ASSERT_TRUE(ReadWholeFile(path, content));
  EXPECT_EQ(content, "first second");
  std::string read;
  LoadRepDataFile(path, [&](TStream& in) { read = in.ReadAll(); });
  EXPECT_EQ(read, "first second");
}

TEST(RepDataFiles, FailedSaveLeavesTheOldFile) {
  std::string path = TempPath("keep.xml");
  ASSERT_TRUE(WriteFileSafely(path, "old"));
  EXPECT_THROW(SaveRepDataFile(path, [](TStream*) -> std::string { throw std::runtime_error("no"); }),
               std::runtime_error);
  std::string content;
  ASSERT_TRUE(ReadWholeFile(path, content));
  EXPECT_EQ(content, "old");
}

TEST(RepDataFiles, UnwritableFolderLeavesTheOldFile) {
  std::string content;
  std::string dir = TempPath("locked/");
  MakeDirs(dir);
  ASSERT_TRUE(WriteFileSafely(dir + "d.xml", "old"));
  ::chmod(dir.c_str(), 0500);
  if (FileIsWritable(dir + "new.xml")) {  // permissions do not stop the superuser
    ::chmod(dir.c_str(), 0700);
    GTEST_SKIP() << "the folder stays writable for this user";
  }
  EXPECT_ANY_THROW(SaveRepDataFile(dir + "d.xml", [](TStream*) { return std::string("new"); }));
  ::chmod(dir.c_str(), 0700);
  ASSERT_TRUE(ReadWholeFile(dir + "d.xml", content));
  EXPECT_EQ(content, "old");
}

TEST(RepDataFiles, MissingFilesReadAsNothingAndEmptyFoldersGiveWay) {
  bool called = false;
  LoadRepDataFile(TempPath("missing.xml"), [&](TStream&) { called = true; });
  EXPECT_FALSE(called);
  std::string path = TempPath("was-a-folder.xml");
  MakeDirs(path);
  SaveRepDataFile(path, [](TStream*) { return std::string("data"); });
  WaitForPendingMoves();
  EXPECT_TRUE(FileExists(path));
}

}  // namespace
}  // namespace vexa
