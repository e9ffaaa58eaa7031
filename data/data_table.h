#pragma once
// One table of report values: lines by number (0 is the summary line),
// columns by number, one string per cell.
//
// A table lives in memory until a line number above 30000 is written, or from
// the start when it is created with a non-zero record size; then its lines
// live in a temporary file of fixed-size records in the "vexaDatas" work
// folder, so that very long tables do not fill the memory. The temporary file
// is deleted with the table.
//
// Memory, file size and the time of a walk follow the lines and cells that
// were written, never the highest line or column number: line 4,000,000 or
// column 65535 alone costs one entry, not millions of empty ones. Walk the
// table with NextLine and Cells rather than counting up to LineCount and
// ColCount, which may be far above what is stored.
//
// Threads: a table is used by one thread at a time. Failures of the temporary
// file (disk full, folder not writable) raise EDataError.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/sparse_array.h"
#include "data/table_line.h"

namespace vexa {

// Errors of the data store; the message is the text users see.
class EDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Highest column number a table stores. Higher columns are refused by
// SetValue (EDataError) and skipped by the data file reader; without a limit a
// single bad number in a file would ask for gigabytes of empty cells.
inline constexpr int kMaxDataColumn = 65535;
// Highest line number a table stores (same reasoning).
inline constexpr int kMaxDataLine = 1 << 30;
// Line number above which an in-memory table moves to its temporary file.
inline constexpr int kMemoryLineLimit = 30000;

class TRecordFile;

// The find index: key text -> ascending line numbers with that key.
struct TFindNode {
  std::string key;
  std::vector<int> lines;
};

class TFindTree {
 public:
  // Signature of the columns the index was built for ("" = no index).
  std::string signature;
  int cols[4] = {0, 0, 0, 0};
  int indexedLines = 0;  // lines 1..indexedLines are in the tree
  // Lines whose key columns hold a value; lines with all key columns empty
  // (and lines never written) are not in the tree but found by walking.
  std::map<std::string, TFindNode> nodes;
  TFindNode* current = nullptr;
  size_t position = 0;
  // The key of a line whose key columns are all empty.
  std::string emptyKey;
  // The walk over lines with the empty key: the last line it returned, -1
  // when no such walk is going on.
  int emptyWalk = -1;

  void Reset(const std::string& newSignature, const int newCols[4]);
  void Add(const std::string& key, int line);
  void Remove(const std::string& key, int line);
};

class TDataTable {
 public:
  // RecordSize 0: starts in memory. RecordSize > 0: starts file-backed with
  // records of that many bytes (grown when a line needs more).
  explicit TDataTable(int recordSize = 0);
  virtual ~TDataTable();
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // "" for negative or absent coordinates.
  std::string GetValue(int line, int col) const;
  // Stores the value; an equal value changes nothing. Negative lines or
  // columns are ignored; a line above kMaxDataLine or a column above
  // kMaxDataColumn raises EDataError.
  void SetValue(int line, int col, const std::string& value);

  int LineCount() const;          // highest line number, 0 when empty
  int ColCount(int line) const;   // highest column number of the line, 0 when none
  bool HasData() const;

  // The lowest line above `after` that may hold values, -1 when none; lines
  // it passes over hold nothing. NextLine(-1) starts a walk at line 0. Costs
  // follow the lines written, not the line numbers.
  int NextLine(int after) const;
  // The cells of a line that hold a non-empty value, in ascending columns.
  std::vector<TCell> Cells(int line) const;

  // First line (1 and up) whose non-zero key columns hold exactly the given
  // values; -1 when none. FindNext continues the last Find.
  int Find(int col1, const std::string& val1, int col2 = 0, const std::string& val2 = {}, int col3 = 0,
           const std::string& val3 = {}, int col4 = 0, const std::string& val4 = {});
  int FindNext();

  void MarkLine(int line);
  bool IsLineMarked(int line) const;
  void ClearMarks();

  bool IsFileBacked() const { return file_ != nullptr; }
  // The temporary file's path; empty while in memory.
  std::string TempFileName() const;
  // The record size of the temporary file (lines longer than a record keep
  // their cells in an overflow area of the file).
  int RecordSize() const;

 private:
  void SwitchToFile();
  bool SameValue(int line, int col, const std::string& value) const;
  std::string LineKey(int line) const;
  int NextEmptyKeyLine(int after) const;

  int recordSize_;
  TSparseArray<TLine> lines_;            // in-memory mode
  std::unique_ptr<TRecordFile> file_;    // file-backed mode
  TFindTree index_;
  TSparseArray<char> marks_;
};

}  // namespace vexa
