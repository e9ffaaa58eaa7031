/*
 * Tests saving and loading data files on disk, and the file identity that tells changed content
 * from a rewrite with the same bytes. Each test works in a "repfiles" folder under TMPDIR or /tmp.
 */
#include "editor/reportgrid/rep_data_files.h"
#include "editor/reportgrid/data_file_identity.h"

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
  // MakeDirs runs on every call, so each test can rely on the folder being there.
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
  // The file is read back, directly and through LoadRepDataFile, only after WaitForPendingMoves.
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
  // The builder throws before anything is written, so the file must still hold "old".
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
  // An empty folder stands under the file's name; the save removes it and a file takes its place.
  MakeDirs(path);
  SaveRepDataFile(path, [](TStream*) { return std::string("data"); });
  WaitForPendingMoves();
  EXPECT_TRUE(FileExists(path));
}

// What a window remembers of a file tells a change by someone else from a
// file that was only written again with the same bytes.
TEST(DataFileIdentity, ContentDecidesTimesOnlySpareReading) {
  const std::string path = TempPath("identity.xml");
  ::unlink(path.c_str());
  const TDataFileIdentity missing = TDataFileIdentity::OfLocalFile(path);
  EXPECT_FALSE(missing.exists);
  // A missing file has the same identity as absent content and reads as unchanged against itself.
  EXPECT_TRUE(missing.SameContent(TDataFileIdentity::OfContent(std::nullopt)));
  EXPECT_FALSE(LocalFileChanged(path, missing));

  ASSERT_TRUE(WriteFileSafely(path, "<root>1</root>"));
  EXPECT_TRUE(LocalFileChanged(path, missing));
  const TDataFileIdentity first = TDataFileIdentity::OfLocalFile(path);
  EXPECT_TRUE(first.exists);
  // 14 is the byte length of "<root>1</root>": 6 + 1 + 7.
  EXPECT_EQ(first.size, 14u);
  EXPECT_TRUE(first.SameContent(TDataFileIdentity::OfContent(std::string("<root>1</root>"))));
  EXPECT_FALSE(LocalFileChanged(path, first));

  const struct {
    const char* content;
    bool changed;
  } rewrites[] = {{"<root>1</root>", false},   // the same bytes again, a new time
                  {"<root>2</root>", true},    // same size, other bytes
                  {"<root>22</root>", true}};  // another size
  for (const auto& r : rewrites) {
    ASSERT_TRUE(WriteFileSafely(path, r.content));
    // Each rewrite is compared with the first identity, not with the previous rewrite.
    EXPECT_EQ(LocalFileChanged(path, first), r.changed) << r.content;
  }
  // A removed file is a change too.
  ::unlink(path.c_str());
  EXPECT_TRUE(LocalFileChanged(path, first));
}

}  // namespace
}  // namespace vexa
