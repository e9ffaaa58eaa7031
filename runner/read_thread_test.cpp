/*
 * Exercises the reader with real descriptors. It covers lines split across writes, end of file, a
 * read that always fails, and Stop while a writer is still open.
 */
#include "runner/read_thread.h"

#include "runner/runner_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace vexa::runner {
namespace {

using vexa::runner::testing::WaitUntil;

TEST(ReadThread, CutsLinesAtLineFeedsKeepsCarriageReturnsAndEndsWhenThePipeCloses) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::mutex m;
  std::vector<std::string> lines;
  TReadThread reader(fds[0], [&](const std::string& l) {
    std::lock_guard lock(m);
    lines.push_back(l);
  });
  const std::string text = "one\r\ntw";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // "tw" and "o" arrive in separate writes yet form one line, so a partial line carries over
  // between reads.
  ASSERT_EQ(::write(fds[1], "o\n\nlast", 7), 7);
  EXPECT_FALSE(reader.Finished());
  ::close(fds[1]);
  ASSERT_TRUE(WaitUntil([&] { return reader.Finished(); }, 2000));
  std::lock_guard lock(m);
  EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "two", "", "last"}));
  // Both writes are seven bytes each; every byte read is counted, line feeds included.
  EXPECT_EQ(reader.BytesRead(), text.size() + 7);
}

// A descriptor that cannot be read from ends the thread at once instead of
// a loop of failing reads.
TEST(ReadThread, AFailingReadEndsTheThread) {
  // poll reports a directory descriptor as readable, but read on it fails.
  const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TReadThread reader(folder);  // always "ready", and every read fails
  EXPECT_TRUE(WaitUntil([&] { return reader.Finished(); }, 2000));
  EXPECT_EQ(reader.BytesRead(), 0u);
}

TEST(ReadThread, StopEndsAReaderWhosePipeSomeoneStillHolds) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  TReadThread reader(fds[0]);
  // The write end is still open, so only Stop can end the thread.
  reader.Stop();
  EXPECT_TRUE(WaitUntil([&] { return reader.Finished(); }, 2000));
  ::close(fds[1]);
}

}  // namespace
}  // namespace vexa::runner
