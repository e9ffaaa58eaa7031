/*
 * Checks the file and string streams: writing over bytes after a seek, growing a file with zero
 * bytes, refusing writes and bad paths, reading to the end, and copying one stream into another.
 */
#include "base/stream.h"

#include <gtest/gtest.h>

#include "base/work_folders.h"

namespace vexa {
namespace {

TEST(Streams, FileWriteSeekReadAndResize) {
  std::string path = MakeTempFileName("streams", ".bin");
  {
    TFileStream f(path, FileMode::Create);
    f.WriteString("hello world");
    EXPECT_EQ(f.Size(), 11);
    f.Seek(6, SeekOrigin::Begin);
    f.WriteString("there");
    // Growing from 11 to 20 bytes; the test expects the 9 added bytes to read back as zeros.
    f.SetSize(20);
    EXPECT_EQ(f.Size(), 20);
  }
  TFileStream r(path, FileMode::Read);
  std::string all = r.ReadAll();
  EXPECT_EQ(all, std::string("hello there") + std::string(9, '\0'));
  EXPECT_THROW(r.WriteString("x"), EStreamError);
  EXPECT_THROW(TFileStream("/nonexistent/dir/x", FileMode::Read), EStreamError);
  // A folder opened as a file is expected to throw as well.
  EXPECT_THROW(TFileStream("/tmp", FileMode::Read), EStreamError);
}

TEST(Streams, StringStreamOverwritesAndExtends) {
  TStringStream s("abcdef");
  s.Seek(4, SeekOrigin::Begin);
  s.WriteString("XYZ");
  // Writing 3 bytes at offset 4 of the 6-byte "abcdef" replaces "ef" and adds one byte.
  EXPECT_EQ(s.Data(), "abcdXYZ");
  s.Seek(-3, SeekOrigin::End);
  char buf[8];
  // Seeking -3 from the end of 7 bytes lands at offset 4, so only 3 of the 8 bytes asked for
  // remain.
  EXPECT_EQ(s.Read(buf, 8), 3u);
  EXPECT_EQ(s.Read(buf, 8), 0u);
  TStringStream copy;
  s.Seek(0, SeekOrigin::Begin);
  EXPECT_EQ(copy.CopyFrom(s), 7);
  EXPECT_EQ(copy.Data(), "abcdXYZ");
}

}  // namespace
}  // namespace vexa
