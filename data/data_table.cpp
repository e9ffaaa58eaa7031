/*
 * TDataTable keeps a table's cells either in memory, as sparse lines of sparse slots, or in a
 * TRecordFile. The record file is used from the start when the table is built with a record size,
 * or once a write goes past kMemoryLineLimit; each accessor branches on which one holds the cells.
 * TFindTree indexes lines by the values of up to four columns, each key joining "\tcolumn\tvalue"
 * for every nonzero column. Find builds or extends the index and returns the first match, FindNext
 * continues through it, and SetValue keeps the keys of already indexed lines up to date. Line
 * marks are kept apart from the values.
 */
#include "data/data_table.h"

#include <algorithm>

#include "data/record_file.h"

namespace vexa {

// emptyKey is the key of a line whose key cells are all blank; for columns {2, 5, 0, 0} it is
// "\t2\t\t5\t".
void TFindTree::Reset(const std::string& newSignature, const int newCols[4]) {
  current = nullptr;
  position = 0;
  emptyWalk = -1;
  nodes.clear();
  signature = newSignature;
  std::copy(newCols, newCols + 4, cols);
  indexedLines = 0;
  emptyKey.clear();
  for (int c : cols) {
    if (c != 0) emptyKey += '\t' + std::to_string(c) + '\t';
  }
}

void TFindTree::Add(const std::string& key, int line) {
  // Lines with all key cells blank are not listed; NextEmptyKeyLine walks for them instead.
  if (key == emptyKey) return;
  TFindNode& node = nodes[key];
  if (node.key.empty()) node.key = key;
  // Each node's lines stay sorted and free of duplicates.
  auto it = std::lower_bound(node.lines.begin(), node.lines.end(), line);
  if (it == node.lines.end() || *it != line) node.lines.insert(it, line);
}

void TFindTree::Remove(const std::string& key, int line) {
  auto n = nodes.find(key);
  if (n == nodes.end()) return;
  auto& lines = n->second.lines;
  auto it = std::lower_bound(lines.begin(), lines.end(), line);
  if (it != lines.end() && *it == line) lines.erase(it);
  // Clearing current stops a FindNext in progress, since its position may no longer match the
  // changed list.
  if (current == &n->second) current = nullptr;
}

TDataTable::TDataTable(int recordSize) : recordSize_(recordSize) {
  // A positive record size means the table is file-backed from the start.
  if (recordSize_ > 0) file_ = std::make_unique<TRecordFile>(recordSize_);
}

TDataTable::~TDataTable() = default;

int TDataTable::RecordSize() const { return file_ ? file_->RecordSize() : recordSize_; }

std::string TDataTable::TempFileName() const { return file_ ? file_->Path() : std::string(); }

std::string TDataTable::GetValue(int line, int col) const {
  if (line < 0 || col < 0) return {};
  if (file_) return file_->Get(line, col);
  return LineValue(lines_.Find(line), col);
}

// A missing cell equals an empty value, so SetValue skips writing blanks to cells that do not
// exist.
bool TDataTable::SameValue(int line, int col, const std::string& value) const {
  if (file_) return file_->Get(line, col) == value;
  const TLine* l = lines_.Find(line);
  const std::string* v = l ? l->Find(col) : nullptr;
  return v ? *v == value : value.empty();
}

int TDataTable::LineCount() const {
  // Clamped so an empty table reports 0 lines.
  return std::max(0, file_ ? file_->HighestLine() : lines_.Highest());
}

int TDataTable::ColCount(int line) const {
  if (line < 0) return 0;
  if (file_) return file_->ColCount(line);
  return LineColCount(lines_.Find(line));
}

bool TDataTable::HasData() const { return LineCount() > 0 || ColCount(0) > 0; }

int TDataTable::NextLine(int after) const { return file_ ? file_->NextLine(after) : lines_.Next(after); }

std::vector<TCell> TDataTable::Cells(int line) const {
  if (line < 0) return {};
  if (file_) return file_->Cells(line);
  return LineCells(lines_.Find(line));
}

void TDataTable::SetValue(int line, int col, const std::string& value) {
  if (line < 0 || col < 0) return;
  // This comes before the limit checks, so writing the value a cell already has never raises and
  // creates no slots.
  if (SameValue(line, col, value)) return;
  if (col > kMaxDataColumn) throw EDataError("Номер колонки " + std::to_string(col) + " больше " + std::to_string(kMaxDataColumn));
  if (line > kMaxDataLine) throw EDataError("Номер строки " + std::to_string(line) + " больше " + std::to_string(kMaxDataLine));
  // Key upkeep is needed only when an index exists, the line is already indexed and the column is
  // one of the key columns; 0 marks an unused key column.
  bool indexed = !index_.signature.empty() && line >= 1 && line <= index_.indexedLines && col != 0 &&
                 std::find(index_.cols, index_.cols + 4, col) != index_.cols + 4;
  // The old key must be taken before the write so its entry can be removed.
  std::string oldKey = indexed ? LineKey(line) : std::string();
  // Crossing the memory line limit moves all lines to a file before this write.
  if (!file_ && line > kMemoryLineLimit) SwitchToFile();
  if (file_) {
    file_->Set(line, col, value);
  } else {
    lines_.Slot(line).Slot(col) = value;
  }
  if (indexed) {
    index_.Remove(oldKey, line);
    index_.Add(LineKey(line), line);
  }
}

// Moves the lines into a temporary file. Records are sized with room to
// spare for the longest line (as far as a record may be long); a line that
// later outgrows its record keeps its cells in an overflow area.
void TDataTable::SwitchToFile() {
  // Each nonempty value counts its length plus 3, and the record gets twice the longest line, at
  // least 50, capped at the maximum; values "abc" and "de" give 11, raised to 50, so the record is
  // 100 bytes.
  size_t longest = 0;
  lines_.ForEach([&](int, const TLine& l) {
    size_t sum = 0;
    l.ForEach([&](int, const std::string& v) { sum += v.empty() ? 0 : v.size() + 3; });
    longest = std::max(longest, sum);
  });
  size_t size = std::min<size_t>(std::max<size_t>(longest, 50) * 2, TRecordFile::kMaxRecordSize);
  auto file = std::make_unique<TRecordFile>(static_cast<int>(size));
  lines_.ForEach([&](int line, const TLine& l) {
    // Lines with no slots are not copied.
    if (l.SlotCount() > 0) file->SetLine(line, l);
  });
  file_ = std::move(file);
  // The size comes from the file, which may differ from the size asked for.
  recordSize_ = file_->RecordSize();
  lines_.Clear();
}

// Uses the same format as Find's key and emptyKey, so keys from the two compare directly.
std::string TDataTable::LineKey(int line) const {
  std::string key;
  for (int c : index_.cols) {
    if (c == 0) continue;
    key += '\t';
    key += std::to_string(c);
    key += '\t';
    key += GetValue(line, c);
  }
  return key;
}

int TDataTable::Find(int col1, const std::string& val1, int col2, const std::string& val2, int col3,
                     const std::string& val3, int col4, const std::string& val4) {
  const int cols[4] = {col1, col2, col3, col4};
  const std::string* vals[4] = {&val1, &val2, &val3, &val4};
  // For columns 2, 5, 0, 0 the signature is "\t2\t5\t0\t0\t"; a different set of columns rebuilds
  // the index.
  std::string sig = "\t";
  for (int c : cols) sig += std::to_string(c) + "\t";
  if (sig != index_.signature) index_.Reset(sig, cols);
  // Lines added since the index was built join it now, with their values.
  int count = LineCount();
  for (int l = NextLine(index_.indexedLines); l >= 1 && l <= count; l = NextLine(l)) index_.Add(LineKey(l), l);
  index_.indexedLines = std::max(index_.indexedLines, count);

  std::string key;
  for (int i = 0; i < 4; ++i) {
    if (cols[i] == 0) continue;
    key += '\t';
    key += std::to_string(cols[i]);
    key += '\t';
    key += *vals[i];
  }
  index_.current = nullptr;
  index_.emptyWalk = -1;
  // When every searched value is blank, the matches are found by walking the lines rather than
  // through the index.
  if (key == index_.emptyKey) {
    index_.emptyWalk = NextEmptyKeyLine(0);
    return index_.emptyWalk;
  }
  auto it = index_.nodes.find(key);
  // No match gives -1.
  if (it == index_.nodes.end() || it->second.lines.empty()) return -1;
  index_.current = &it->second;
  index_.position = 0;
  return it->second.lines.front();
}

// Lines with an empty key include every line never written, so they are
// walked instead of listed: each step passes over lines holding a key value
// only, and those are lines that were written.
int TDataTable::NextEmptyKeyLine(int after) const {
  // Checks every line number up to LineCount, computing its key each time.
  const int count = LineCount();
  for (int l = after + 1; l <= count; ++l) {
    if (LineKey(l) == index_.emptyKey) return l;
  }
  return -1;
}

int TDataTable::FindNext() {
  if (index_.emptyWalk >= 0) {
    index_.emptyWalk = NextEmptyKeyLine(index_.emptyWalk);
    return index_.emptyWalk;
  }
  TFindNode* node = index_.current;
  if (!node) return -1;
  // Once the node's last line is passed, current is cleared and later calls return -1.
  if (index_.position + 1 < node->lines.size()) return node->lines[++index_.position];
  index_.current = nullptr;
  return -1;
}

void TDataTable::MarkLine(int line) {
  // Negative lines are ignored; marks live apart from the cells and the index.
  if (line >= 0) marks_.Slot(line) = 1;
}

bool TDataTable::IsLineMarked(int line) const {
  const char* m = marks_.Find(line);
  return m && *m;
}

void TDataTable::ClearMarks() { marks_.Clear(); }

}  // namespace vexa
