#include "data/data_table.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa {
namespace {

TEST(DataTable, InMemoryCellsGrowAndReadBackEmptyBeyondThem) {
  TDataTable t;
  EXPECT_EQ(t.GetValue(0, 0), "");
  EXPECT_FALSE(t.HasData());
  t.SetValue(3, 2, "x");
  EXPECT_EQ(t.LineCount(), 3);
  EXPECT_EQ(t.ColCount(3), 2);
  EXPECT_EQ(t.ColCount(2), 0);
  EXPECT_EQ(t.GetValue(3, 2), "x");
  EXPECT_EQ(t.GetValue(3, 3), "");
  EXPECT_EQ(t.GetValue(4, 2), "");
  EXPECT_EQ(t.GetValue(-1, 2), "");
  EXPECT_EQ(t.GetValue(3, -2), "");
  EXPECT_TRUE(t.HasData());
  // An empty value on a cell that does not exist creates nothing.
  t.SetValue(10, 10, "");
  EXPECT_EQ(t.LineCount(), 3);
  // Negative coordinates are not stored.
  t.SetValue(-1, 1, "neg");
  t.SetValue(1, -1, "neg");
  EXPECT_EQ(t.LineCount(), 3);
  EXPECT_EQ(t.ColCount(1), 0);
  EXPECT_THROW(t.SetValue(1, kMaxDataColumn + 1, "too far"), EDataError);
  t.SetValue(1, kMaxDataColumn + 1, "");  // nothing to store, nothing refused
  EXPECT_FALSE(t.IsFileBacked());
}

TEST(DataTable, SummaryLineAloneCountsAsData) {
  TDataTable t;
  t.SetValue(0, 4, "sum");
  EXPECT_EQ(t.LineCount(), 0);
  EXPECT_TRUE(t.HasData());
}

TEST(DataTable, LineAbove30000MovesToTemporaryFileDeletedWithTable) {
  std::string path;
  {
    TDataTable t;
    t.SetValue(0, 0, "zero");
    t.SetValue(1, 1, "first");
    t.SetValue(7, 3, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");  // "Привет"
    t.SetValue(30000, 1, "still memory");
    EXPECT_FALSE(t.IsFileBacked());
    t.SetValue(30001, 2, "file");
    ASSERT_TRUE(t.IsFileBacked());
    path = t.TempFileName();
    EXPECT_EQ(ExtractFilePath(path), GetWorkFolder("vexaDatas") + "/");
    EXPECT_EQ(path.substr(path.size() - 4), ".ppp");
    EXPECT_TRUE(FileExists(path));
    // Owned and held: a sweep at another program's start must leave it.
    EXPECT_EQ(TempFileOwner(path), ::getpid());
    int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_EQ(t.GetValue(0, 0), "zero");
    EXPECT_EQ(t.GetValue(1, 1), "first");
    EXPECT_EQ(t.GetValue(7, 3), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(t.GetValue(30000, 1), "still memory");
    EXPECT_EQ(t.GetValue(30001, 2), "file");
    EXPECT_EQ(t.LineCount(), 30001);
    EXPECT_EQ(t.ColCount(7), 3);
    EXPECT_EQ(t.ColCount(5), 0);
  }
  EXPECT_FALSE(FileExists(path));
}

// Lines longer than a record keep their cells in the file's overflow area;
// records keep their size, so short lines do not pay for one long line.
TEST(DataTable, FileBackedLongLinesOverflowWithoutGrowingRecords) {
  TDataTable t(60);
  ASSERT_TRUE(t.IsFileBacked());
  for (int l = 0; l < 2000; ++l) t.SetValue(l, 1, "v" + std::to_string(l));
  std::string longValue(5000, 'a');
  t.SetValue(1500, 2, longValue);
  t.SetValue(1500, 2, longValue + "b");  // outgrows its overflow area
  t.SetValue(1501, 300, "col300");
  t.SetValue(1502, kMaxDataColumn, "last column");
  for (int c = 1; c <= 400; ++c) t.SetValue(1503, c, std::string(20, 'x'));
  t.SetValue(1504, 1, longValue);
  t.SetValue(1504, 1, "short again");
  EXPECT_EQ(t.RecordSize(), 60);
  for (int l = 0; l < 2000; ++l) {
    if (l == 1503 || l == 1504) continue;
    ASSERT_EQ(t.GetValue(l, 1), "v" + std::to_string(l)) << l;
  }
  EXPECT_EQ(t.GetValue(1500, 2), longValue + "b");
  EXPECT_EQ(t.GetValue(1501, 300), "col300");
  EXPECT_EQ(t.ColCount(1501), 300);
  EXPECT_EQ(t.GetValue(1502, kMaxDataColumn), "last column");
  EXPECT_EQ(t.Cells(1502).size(), 2u);  // column 1 and the last one, nothing between
  EXPECT_EQ(t.Cells(1503).size(), 400u);
  EXPECT_EQ(t.GetValue(1503, 400), std::string(20, 'x'));
  EXPECT_EQ(t.GetValue(1504, 1), "short again");
  EXPECT_EQ(t.LineCount(), 1999);
  struct stat st {};
  ASSERT_EQ(::stat(t.TempFileName().c_str(), &st), 0);
  EXPECT_LT(st.st_size, 2000 * 60 + 64 * 1024);
}

// Both storage modes must answer every question alike, with dense and far
// lines and columns, short and long values.
TEST(DataTable, FileBackedBehavesLikeMemory) {
  TDataTable mem;
  TDataTable file(64);
  std::mt19937 rng(42);
  const std::string values[] = {"", "a", "bb", " x ", "\xD0\xAF", "long long long long long long value", "0",
                                std::string(700, 'w')};
  auto pick = [&](int dense, int far) {
    return static_cast<int>(rng() % 8 == 0 ? rng() % static_cast<unsigned>(far) : rng() % static_cast<unsigned>(dense));
  };
  for (int i = 0; i < 20000; ++i) {
    int line = pick(700, kMemoryLineLimit);
    int col = pick(12, kMaxDataColumn + 1);
    const std::string& v = values[rng() % 8];
    mem.SetValue(line, col, v);
    file.SetValue(line, col, v);
  }
  ASSERT_FALSE(mem.IsFileBacked());
  ASSERT_EQ(mem.LineCount(), file.LineCount());
  for (int l = 0; l <= mem.LineCount() + 1; ++l) {
    ASSERT_EQ(mem.ColCount(l), file.ColCount(l)) << l;
    for (int c = 0; c <= 13; ++c) ASSERT_EQ(mem.GetValue(l, c), file.GetValue(l, c)) << l << "," << c;
    auto a = mem.Cells(l), b = file.Cells(l);
    ASSERT_EQ(a.size(), b.size()) << l;
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].col, b[i].col) << l;
      ASSERT_EQ(a[i].value, b[i].value) << l;
    }
  }
  // Walks of both pass over no line holding a value.
  for (TDataTable* t : {&mem, &file}) {
    int next = t->NextLine(-1);
    for (int l = 0; l <= t->LineCount(); ++l) {
      if (l < next) {
        ASSERT_TRUE(t->Cells(l).empty()) << l;
      } else {
        ASSERT_EQ(l, next);
        next = t->NextLine(l);
      }
    }
    EXPECT_EQ(next, -1);
  }
}

// A far line makes the table file-backed; searches and walks visit the
// written lines, and lines never written still match an empty key.
TEST(DataTable, FarLinesAreFoundWithoutWalkingTheGap) {
  TDataTable t;
  t.SetValue(1, 1, "a");
  t.SetValue(3, 1, "a");
  t.SetValue(kMaxDataLine, 1, "b");
  ASSERT_TRUE(t.IsFileBacked());
  EXPECT_EQ(t.Find(1, "b"), kMaxDataLine);
  EXPECT_EQ(t.Find(1, "a"), 1);
  EXPECT_EQ(t.FindNext(), 3);
  EXPECT_EQ(t.FindNext(), -1);
  EXPECT_EQ(t.Find(1, ""), 2);
  EXPECT_EQ(t.FindNext(), 4);
  t.SetValue(4, 1, "a");
  EXPECT_EQ(t.Find(1, ""), 2);
  EXPECT_EQ(t.FindNext(), 5);
  EXPECT_EQ(t.Find(1, "a", 2, "z"), -1);
  t.SetValue(kMaxDataLine, 1, "");
  EXPECT_EQ(t.Find(1, "b"), -1);
  EXPECT_EQ(t.LineCount(), kMaxDataLine);
}

TEST(DataTable, FindNeverReturnsSummaryLineAndSeesChangedKeys) {
  for (int recordSize : {0, 40}) {
    TDataTable t(recordSize);
    t.SetValue(0, 1, "K");
    t.SetValue(2, 1, "K");
    t.SetValue(2, 2, "x");
    t.SetValue(5, 1, "K");
    t.SetValue(5, 2, "x");
    t.SetValue(6, 1, "k");
    EXPECT_EQ(t.Find(1, "K"), 2);
    EXPECT_EQ(t.FindNext(), 5);
    EXPECT_EQ(t.FindNext(), -1);
    EXPECT_EQ(t.FindNext(), -1);
    EXPECT_EQ(t.Find(1, "K", 2, "x"), 2);
    EXPECT_EQ(t.Find(1, " K"), -1);  // exact match only
    // A changed key column is seen by the next search on the same columns.
    t.SetValue(2, 1, "L");
    EXPECT_EQ(t.Find(1, "K"), 5);
    EXPECT_EQ(t.Find(1, "L"), 2);
    // Lines written after the index was built are found too.
    t.SetValue(9, 3, "other column only");
    EXPECT_EQ(t.Find(1, ""), 1);
    t.SetValue(1, 1, "z");
    EXPECT_EQ(t.Find(1, ""), 3);
    t.SetValue(12, 1, "K");
    EXPECT_EQ(t.Find(1, "K"), 5);
    EXPECT_EQ(t.FindNext(), 12);
    // A value that is not a key column leaves the index alone.
    t.SetValue(5, 4, "K");
    EXPECT_EQ(t.Find(4, "K"), 5);
  }
}

TEST(DataTable, MarksAreFalseBeyondTheListAndCleared) {
  TDataTable t;
  t.MarkLine(3);
  EXPECT_TRUE(t.IsLineMarked(3));
  EXPECT_FALSE(t.IsLineMarked(2));
  EXPECT_FALSE(t.IsLineMarked(100));
  EXPECT_FALSE(t.IsLineMarked(-1));
  t.ClearMarks();
  EXPECT_FALSE(t.IsLineMarked(3));
}

}  // namespace
}  // namespace vexa
