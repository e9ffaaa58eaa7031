/*
 * Tests for work folders, temporary names and file creation, including two forked-process cases.
 * One checks that a parent and child never make the same name on the same ticks. The other checks
 * that RemoveStaleTempFiles deletes only the file of a reaped child, keeping those of a live child
 * and of the test itself. Others check that CreateNewFile skips existing files and leaves them
 * intact. The rest cover the fs_util writing and flushing helpers.
 */
#include "base/work_folders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <vector>

#include "base/fs_util.h"

namespace vexa {
namespace {

TEST(WorkFolders, FolderIsCreatedUnderLocalApplicationData) {
  std::string f = GetWorkFolder("vexaDatas/sub");
  // LocalAppDataFolder already ends in "/", so the subfolder is appended directly, and the result
  // itself has no trailing slash.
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
  // The only dot after the folder is the extension's, so ".ppp" is not doubled and "xml" gets
  // exactly one dot.
  EXPECT_TRUE(dotted.ends_with(".ppp") && dotted.find('.', folder.size()) == dotted.size() - 4);
  EXPECT_TRUE(bare.ends_with(".xml") && bare.find('.', folder.size()) == bare.size() - 4);
  EXPECT_FALSE(FileExists(plain));
}

TEST(WorkFolders, NamesMadeWithinOneMillisecondDiffer) {
  std::set<std::string> names;
  uint64_t start = TickCount();
  int made = 0;
  // Names are made only while the tick stays the same, so their differences come from the counter
  // alone; 1000 bounds the loop.
  while (TickCount() == start && made < 1000) {
    names.insert(MakeTempFileName("names"));
    names.insert(MakeTempFileName("names", ".ppp"));
    made += 2;
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(made));
  // Proves at least one round ran, so the size check above is not vacuous.
  EXPECT_GE(made, 2);
}

// A fork copies the name counter, so a parent and its child (or two programs
// started together) make names on the same ticks with the same counters.
TEST(WorkFolders, TwoProcessesNeverMakeTheSameName) {
  auto collect = [] {
    std::vector<std::string> names;
    uint64_t until = TickCount() + 30;
    while (TickCount() < until) names.push_back(MakeTempFileName("names", ".ppp"));
    return names;
  };
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sends its names through the pipe one per line, then leaves with _exit so no exit
  // handlers or test teardown run in it.
  if (child == 0) {
    ::close(fds[0]);
    for (const std::string& n : collect()) {
      std::string line = n + "\n";
      if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::vector<std::string> mine = collect();
  std::string theirs;
  char buf[4096];
  // End of file comes only once both this process and the child have closed the write end.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) theirs.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::set<std::string> childNames;
  for (size_t at = 0, nl; (nl = theirs.find('\n', at)) != std::string::npos; at = nl + 1)
    childNames.insert(theirs.substr(at, nl - at));
  ASSERT_FALSE(childNames.empty());
  for (const std::string& n : mine) EXPECT_EQ(childNames.count(n), 0u) << n;
}

TEST(WorkFolders, NewFileSkipsNamesThatExist) {
  std::string folder = GetWorkFolder("new-files");
  std::string taken = folder + "/taken.tmp";
  ASSERT_TRUE(WriteFileSafely(taken, "keep"));
  std::vector<std::string> names = {taken, taken, folder + "/free.tmp"};
  size_t next = 0;
  std::string path;
  // The generator returns taken twice, then the free name, so the third try is the one that
  // succeeds.
  int fd = CreateNewFile([&] { return names[next++]; }, O_RDWR, 0600, path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(path, folder + "/free.tmp");
  std::string content;
  ASSERT_TRUE(ReadWholeFile(taken, content));
  // The existing file keeps its content because O_EXCL never opened it.
  EXPECT_EQ(content, "keep");
  // A generator that always returns the taken name uses up every attempt and yields -1.
  EXPECT_EQ(CreateNewFile([&] { return taken; }, O_RDWR, 0600, path), -1);
  EXPECT_TRUE(DeleteTree(folder));
}

// A program killed while it held a long table leaves its file behind; the
// next start removes it, but never the file of a program that still runs.
TEST(WorkFolders, StaleFilesOfDeadProcessesAreRemoved) {
  std::string folder = GetWorkFolder("stale");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto spawn = [&](bool stay) {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string path;
      int fd = CreateTempFile("stale", ".ppp", O_RDWR, 0600, path);
      // Each child holds an exclusive flock on its file, as the owner of a live table does.
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      std::string line = path + "\n";
      if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
      if (stay) ::pause();
      ::_exit(0);  // no clean-up, as after a kill
    }
    return pid;
  };
  pid_t dead = spawn(false);
  pid_t alive = spawn(true);
  ASSERT_GT(dead, 0);
  ASSERT_GT(alive, 0);
  std::string text;
  char buf[1024];
  // Reads until both children have reported a path; a read of 0 or less fails the test instead of
  // looping.
  while (std::count(text.begin(), text.end(), '\n') < 2) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    ASSERT_GT(n, 0);
    text.append(buf, static_cast<size_t>(n));
  }
  // Reaping matters: a zombie still answers kill(pid, 0), so an unreaped child would count as
  // running.
  int status = 0;
  ::waitpid(dead, &status, 0);
  std::string deadFile, liveFile;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string f = text.substr(at, nl - at);
    (TempFileOwner(f) == dead ? deadFile : liveFile) = f;
  }
  std::string mine;
  int myFd = CreateTempFile("stale", ".ppp", O_RDWR, 0600, mine);
  ASSERT_GE(myFd, 0);
  ASSERT_TRUE(FileExists(deadFile));
  ASSERT_TRUE(FileExists(liveFile));
  // Only the dead child's file goes. The live child's pid still runs, and this process's own file
  // is skipped by pid.
  EXPECT_EQ(RemoveStaleTempFiles("stale", ".ppp"), 1);
  EXPECT_FALSE(FileExists(deadFile));
  EXPECT_TRUE(FileExists(liveFile));
  EXPECT_TRUE(FileExists(mine));
  ::kill(alive, SIGKILL);
  ::waitpid(alive, &status, 0);
  // The killed child is reaped and its flock was released with its descriptors, so this sweep
  // removes its file.
  EXPECT_EQ(RemoveStaleTempFiles("stale", ".ppp"), 1);
  EXPECT_FALSE(FileExists(liveFile));
  ::close(myFd);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_TRUE(DeleteTree(folder));
}

TEST(WorkFolders, OwnerIsReadFromTheName) {
  EXPECT_EQ(TempFileOwner(MakeTempFileName("names", ".ppp")), ::getpid());
  EXPECT_EQ(TempFileOwner(MakeTempFileName("names")), ::getpid());
  EXPECT_EQ(TempFileOwner("/x/123456789.ppp"), std::nullopt);
  EXPECT_EQ(TempFileOwner("/x/12a-5-1.ppp"), std::nullopt);
  EXPECT_EQ(TempFileOwner("/x/12-5"), std::nullopt);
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
  // Writing into a folder that does not exist fails instead of creating the folder.
  EXPECT_FALSE(WriteFileSafely(dir + "/missing-folder/f.txt", "x"));
  EXPECT_TRUE(DeleteTree(dir));
  EXPECT_FALSE(DirectoryExists(dir));
}

// A batch run defers the flushes: files are still replaced whole, and the
// closing flush of the batch names the path it could not flush.
TEST(WorkFolders, DeferredFlushesStillReplaceWholeAndTheBatchFlushNamesItsFailure) {
  std::string dir = GetWorkFolder("deferred");
  SetDurability(TDurability::Deferred);
  const bool written = WriteFileSafely(dir + "/a.xml", "one") && WriteFileSafely(dir + "/a.xml", "two");
  // Durability is reset before the assertion, so a failed write cannot leave Deferred mode set for
  // later tests.
  SetDurability(TDurability::Each);
  ASSERT_TRUE(written);
  std::string content, failed;
  ASSERT_TRUE(ReadWholeFile(dir + "/a.xml", content));
  EXPECT_EQ(content, "two");
  EXPECT_TRUE(SyncPaths({dir + "/a.xml", dir}, failed));
  // The missing file makes the batch fail, and failed names that path.
  EXPECT_FALSE(SyncPaths({dir + "/a.xml", dir + "/gone.xml", dir}, failed));
  EXPECT_EQ(failed, dir + "/gone.xml");
  EXPECT_TRUE(DeleteTree(dir));
}

}  // namespace
}  // namespace vexa
