#pragma once
// The temporary file behind a long table. Its size follows the lines and
// cells that hold values, never the highest line or column number.
//
// Layout (private to the process):
// - Lines are grouped in pages of consecutive line numbers (as many fixed-size
//   records as fit in kPageBytes). A page gets its place at the end of the
//   file when one of its lines is first written; pages nobody wrote take no
//   room, so line 4,000,000 alone costs one page.
// - A record starts with the highest column of its line (two bytes,
//   little-endian) and a kind byte. Inline records then hold the cells with a
//   value, ascending: the column (two bytes), the value and a zero byte; the
//   zeros after the last cell end the list. An empty column takes no room.
// - A line whose cells do not fit its record keeps them in an overflow area
//   at the end of the file, found through the record (offset, length,
//   capacity). A line that outgrows its area moves to a new one at least
//   twice as large, so no value is ever cut and rewriting costs amortised
//   linear time.
//
// The line last used is held decoded, so writing a line cell by cell does
// not re-encode it each time; it goes back to its record when another line
// is used. Records are read and written through one buffer of consecutive
// pages (at most kBlockBytes, never over an overflow area, which is written
// directly): a walk through the lines in order costs one system call per
// buffer, a jump elsewhere loads a single page, and memory stays bounded
// whatever the size of the table.
//
// Values are byte strings without zero bytes: a value is kept up to its first
// zero byte. The file is created in the "vexaDatas" work folder and deleted
// when the object is destroyed. Errors raise EDataError.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/data_table.h"
#include "data/table_line.h"

namespace vexa {

class TRecordFile {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;
  static constexpr int kPageBytes = 4096;
  // Records are never smaller than their own header (an overflow reference)
  // nor larger than half a page; longer lines overflow.
  static constexpr int kMinRecordSize = 20;
  static constexpr int kMaxRecordSize = kPageBytes / 2;

  // recordSize is clamped to [kMinRecordSize, kMaxRecordSize].
  explicit TRecordFile(int recordSize);
  ~TRecordFile();
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;

  int RecordSize() const { return recordSize_; }
  const std::string& Path() const { return path_; }
  // Highest line ever written; -1 when none.
  int HighestLine() const { return highest_; }
  // Bytes the file takes (pages and overflow areas, written or not).
  int64_t FileBytes() const { return end_; }

  std::string Get(int line, int col);
  int ColCount(int line);
  std::vector<TCell> Cells(int line);
  // Sets one column; an empty value beyond the stored columns changes nothing.
  void Set(int line, int col, const std::string& value);
  // Replaces the whole line.
  void SetLine(int line, const TLine& cells);
  // The lowest line above `after` whose page exists (it may hold nothing);
  // -1 when none.
  int NextLine(int after);

 private:
  struct TRun {  // pages first..first+count-1 lie one after another from offset
    int64_t offset;
    int count;
  };

  TLine& Line(int line);  // the decoded line, loaded when another one is held
  void Commit();          // writes the held line back when it changed
  void Decode(int line, TLine& out);
  void Encode(int line, const TLine& cells);
  int64_t PageOffset(int page) const;  // -1 when the page has no place yet
  int64_t AddPage(int page);
  char* Record(int line, bool create);  // nullptr for an absent page without create
  void Flush();
  int64_t Allocate(int64_t bytes);

  std::string path_;
  int fd_ = -1;
  int recordSize_;
  int pageRecords_;
  int64_t pageBytes_;
  int64_t end_ = 0;
  int highest_ = -1;
  std::map<int, TRun> runs_;  // by first page
  std::map<int64_t, int64_t> overflows_;  // overflow areas: offset -> end

  std::vector<char> block_;  // consecutive pages of one run
  int64_t blockOffset_ = -1;
  bool dirty_ = false;

  int heldLine_ = -1;
  TLine held_;
  bool heldDirty_ = false;
};

}  // namespace vexa
