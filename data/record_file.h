#pragma once
// The temporary file behind a long table: one fixed-size record per line,
// record L at byte offset L x record size. A record starts with the highest
// column number stored in it (two bytes, little-endian), followed by the
// values of columns 0, 1, ... up to that number, each ended by a zero byte;
// the rest of the record is zero. A line that outgrows its record makes the
// whole file be rewritten with larger records, so no value is ever cut.
//
// Records are read and written through one block buffer of consecutive
// records (at most kBlockBytes), so that walking the lines in order costs one
// system call per block, and memory stays bounded whatever the table's size.
//
// Values are byte strings without zero bytes: a value is kept up to its first
// zero byte. The file is created in the "vexaDatas" work folder and deleted
// when the object is destroyed. Errors raise EDataError.

#include <string>
#include <vector>

#include "data/data_table.h"

namespace vexa {

class TRecordFile {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;

  explicit TRecordFile(int recordSize);
  ~TRecordFile();
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;

  int RecordCount() const { return count_; }
  int RecordSize() const { return recordSize_; }
  const std::string& Path() const { return path_; }

  std::string Get(int line, int col);
  int ColCount(int line);
  // Sets one column; an empty value beyond the stored columns changes nothing.
  void Set(int line, int col, const std::string& value);
  // Replaces the whole line with the given columns (0..size-1).
  void SetLine(int line, const TStrArray& columns);

 private:
  char* Record(int line);  // loads the block holding the line; nullptr beyond the count
  void Flush();
  void Grow(size_t needed);
  void Store(int line, const std::string& encoded);

  std::string path_;
  int fd_ = -1;
  int recordSize_;
  int count_ = 0;
  std::vector<char> block_;
  int blockFirst_ = -1;  // first record in the block, -1 when none is loaded
  int blockRecords_ = 1;
  bool dirty_ = false;
};

// Record layout helpers.
TStrArray DecodeRecord(const char* record, size_t size);
std::string EncodeRecord(const TStrArray& columns);

}  // namespace vexa
