/*
 * Tests TLockedFileStream and OpenLocalFileLocked in scratch folders made by FreshFolder. They
 * cover unique temporary names, a target that stays untouched until Finish, folders standing under
 * the target's name, a crash and a failed write simulated in forked children, Read mode, and
 * waiting for a lock. CountEntries counts the entries whose names do not start with '.', which
 * shows that no temporary file is left behind.
 */
#include "services/locked_file_stream.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "base/fs_util.h"
#include "services/local_files.h"
#include "base/testing/test_files.h"

namespace vexa {
namespace {

using testing::FreshFolder;
using testing::ReadFile;
using testing::WriteFile;

// Declared ahead because it is defined after the tests that use it.
int CountEntries(const std::string& dir);

TEST(LockedFileStream, TargetKeepsOldContentUntilFinished) {
  std::string dir = FreshFolder("locked-old");
  std::string target = dir + "/report.xml";
  WriteFile(target, "old");
  {
    TLockedFileStream s(target, TLockedFileStream::Mode::Create);
    EXPECT_NE(s.TempName(), target);
    // rfind with position 0 returns 0 only when the temporary name starts with the target followed
    // by a dot.
    EXPECT_EQ(s.TempName().rfind(target + ".", 0), 0u);
    s.WriteString("new content");
    EXPECT_EQ(ReadFile(target), "old");
    s.Finish();
    EXPECT_EQ(ReadFile(target), "new content");
    EXPECT_FALSE(FileExists(s.TempName()));
  }
  // One entry means the temporary file is gone and only the target remains.
  EXPECT_EQ(CountEntries(dir), 1);
}

TEST(LockedFileStream, TemporaryNamesAreUnique) {
  std::string dir = FreshFolder("locked-unique");
  TLockedFileStream a(dir + "/f", TLockedFileStream::Mode::Create);
  // Both streams are open at once, so the two names are made back to back.
  TLockedFileStream b(dir + "/f", TLockedFileStream::Mode::Create);
  EXPECT_NE(a.TempName(), b.TempName());
}

TEST(LockedFileStream, EmptyFolderUnderTargetNameIsReplaced) {
  std::string dir = FreshFolder("locked-folder");
  std::string target = dir + "/report.xml";
  ASSERT_TRUE(MakeDirs(target));
  {
    TLockedFileStream s(target, TLockedFileStream::Mode::Create);
    s.WriteString("file now");
  }
  EXPECT_EQ(ReadFile(target), "file now");
}

// Saving a file must never delete a user's folder and everything in it.
TEST(LockedFileStream, FolderWithContentUnderTargetNameFailsTheWrite) {
  std::string dir = FreshFolder("locked-folder-full");
  std::string target = dir + "/report.xml";
  ASSERT_TRUE(MakeDirs(target + "/inner"));
  WriteFile(target + "/inner/x", "x");
  TLockedFileStream s(target, TLockedFileStream::Mode::Create);
  s.WriteString("file now");
  EXPECT_THROW(s.Finish(), EStreamError);
  // The folder and its content survive the failed Finish.
  EXPECT_EQ(ReadFile(target + "/inner/x"), "x");
  EXPECT_FALSE(FileExists(s.TempName()));
}

// A process that dies before finishing leaves the old file whole.
TEST(LockedFileStream, CrashBeforeFinishLeavesOldFile) {
  std::string dir = FreshFolder("locked-crash");
  std::string target = dir + "/data.xml";
  WriteFile(target, "old and whole");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Allocated and never deleted, so no destructor can finish the stream before _exit.
    auto* s = new TLockedFileStream(target, TLockedFileStream::Mode::Create);
    s->WriteString(std::string(100000, 'n'));
    ::_exit(0);  // no destructor runs: as if the program died here
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(ReadFile(target), "old and whole");
}

// A write that fails (here: the file size limit, as a full disk would) makes
// Finish fail, deletes the temporary file and leaves the target alone.
TEST(LockedFileStream, FailedWriteNeverReplacesTarget) {
  std::string dir = FreshFolder("locked-fail");
  std::string target = dir + "/data.xml";
  WriteFile(target, "old");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A 4096-byte limit, so the 10000-byte write below must fail.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    TLockedFileStream s(target, TLockedFileStream::Mode::Create);
    try {
      s.WriteString(std::string(10000, 'n'));
      // Bits 1 and 2 record a write or Finish that wrongly succeeded; exit status 0 means both
      // threw.
      code |= 1;
    } catch (const EStreamError&) {
    }
    try {
      s.Finish();
      code |= 2;
    } catch (const EStreamError&) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(target), "old");
  // The failed write left no temporary file beside the target.
  EXPECT_EQ(CountEntries(dir), 1);
}

TEST(LockedFileStream, ReadModeOpensTheFileItself) {
  std::string dir = FreshFolder("locked-read");
  WriteFile(dir + "/f", "abc");
  TLockedFileStream s(dir + "/f", TLockedFileStream::Mode::Read);
  EXPECT_EQ(s.TempName(), dir + "/f");
  EXPECT_EQ(s.ReadAll(), "abc");
  // Read mode on a missing file throws instead of returning an empty stream.
  EXPECT_THROW(TLockedFileStream(dir + "/missing", TLockedFileStream::Mode::Read), EStreamError);
}

TEST(LocalFiles, ReaderWaitsForAnExclusiveLock) {
  std::string dir = FreshFolder("locked-wait");
  WriteFile(dir + "/f", "abc");
  auto writer = OpenLocalFileLocked(dir + "/f", FileMode::ReadWrite);
  ASSERT_TRUE(writer);
  // flock locks belong to the open file, so a second open in this process
  // waits like another process would.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Destroying the stream releases the exclusive lock.
    writer.reset();
  });
  auto start = std::chrono::steady_clock::now();
  auto reader = OpenLocalFileLocked(dir + "/f", FileMode::Read);
  auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  ASSERT_TRUE(reader);
  // 150 rather than 200 ms leaves slack for timing while still proving the reader waited.
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  EXPECT_EQ(reader->ReadAll(), "abc");
  // A missing file returns nullptr at once instead of being waited for.
  EXPECT_EQ(OpenLocalFileLocked(dir + "/missing", FileMode::Read), nullptr);
}

int CountEntries(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      // Skips "." and ".." along with any other name starting with a dot.
      if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
  }
  return n;
}

}  // namespace
}  // namespace vexa
