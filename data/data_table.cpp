#include "data/data_table.h"

#include <algorithm>

#include "data/record_file.h"

namespace vexa {

void TFindTree::Reset(const std::string& newSignature, const int newCols[4]) {
  current = nullptr;
  position = 0;
  nodes.clear();
  signature = newSignature;
  std::copy(newCols, newCols + 4, cols);
  indexedLines = 0;
}

void TFindTree::Add(const std::string& key, int line) {
  TFindNode& node = nodes[key];
  if (node.key.empty()) node.key = key;
  auto it = std::lower_bound(node.lines.begin(), node.lines.end(), line);
  if (it == node.lines.end() || *it != line) node.lines.insert(it, line);
}

void TFindTree::Remove(const std::string& key, int line) {
  auto n = nodes.find(key);
  if (n == nodes.end()) return;
  auto& lines = n->second.lines;
  auto it = std::lower_bound(lines.begin(), lines.end(), line);
  if (it != lines.end() && *it == line) lines.erase(it);
  if (current == &n->second) current = nullptr;
}

TDataTable::TDataTable(int recordSize) : recordSize_(recordSize) {
  if (recordSize_ > 0) file_ = std::make_unique<TRecordFile>(recordSize_);
}

TDataTable::~TDataTable() = default;

int TDataTable::RecordSize() const { return file_ ? file_->RecordSize() : recordSize_; }

std::string TDataTable::TempFileName() const { return file_ ? file_->Path() : std::string(); }

std::string TDataTable::GetValue(int line, int col) const {
  if (line < 0 || col < 0) return {};
  if (file_) return file_->Get(line, col);
  if (static_cast<size_t>(line) >= lines_.size()) return {};
  const TStrArray& l = lines_[static_cast<size_t>(line)];
  return static_cast<size_t>(col) < l.size() ? l[static_cast<size_t>(col)] : std::string();
}

bool TDataTable::SameValue(int line, int col, const std::string& value) const {
  if (file_) return file_->Get(line, col) == value;
  if (static_cast<size_t>(line) >= lines_.size()) return value.empty();
  const TStrArray& l = lines_[static_cast<size_t>(line)];
  return static_cast<size_t>(col) < l.size() ? l[static_cast<size_t>(col)] == value : value.empty();
}

int TDataTable::LineCount() const {
  if (file_) return std::max(0, file_->RecordCount() - 1);
  return lines_.empty() ? 0 : static_cast<int>(lines_.size()) - 1;
}

int TDataTable::ColCount(int line) const {
  if (line < 0) return 0;
  if (file_) return file_->ColCount(line);
  if (static_cast<size_t>(line) >= lines_.size() || lines_[static_cast<size_t>(line)].empty()) return 0;
  return static_cast<int>(lines_[static_cast<size_t>(line)].size()) - 1;
}

bool TDataTable::HasData() const { return LineCount() > 0 || ColCount(0) > 0; }

void TDataTable::SetValue(int line, int col, const std::string& value) {
  if (line < 0 || col < 0) return;
  if (SameValue(line, col, value)) return;
  if (col > kMaxDataColumn) throw EDataError("Номер колонки " + std::to_string(col) + " больше " + std::to_string(kMaxDataColumn));
  if (line > kMaxDataLine) throw EDataError("Номер строки " + std::to_string(line) + " больше " + std::to_string(kMaxDataLine));
  bool indexed = !index_.signature.empty() && line >= 1 && line <= index_.indexedLines && col != 0 &&
                 std::find(index_.cols, index_.cols + 4, col) != index_.cols + 4;
  std::string oldKey = indexed ? LineKey(line) : std::string();
  if (!file_ && line > kMemoryLineLimit) SwitchToFile();
  if (file_) {
    file_->Set(line, col, value);
  } else {
    if (lines_.size() <= static_cast<size_t>(line)) lines_.resize(static_cast<size_t>(line) + 1);
    TStrArray& l = lines_[static_cast<size_t>(line)];
    if (l.size() <= static_cast<size_t>(col)) l.resize(static_cast<size_t>(col) + 1);
    l[static_cast<size_t>(col)] = value;
  }
  if (indexed) {
    index_.Remove(oldKey, line);
    index_.Add(LineKey(line), line);
  }
}

// Moves the lines into a temporary file. Records are sized with room to
// spare for the longest line; a line that later outgrows them makes the file
// grow its records.
void TDataTable::SwitchToFile() {
  size_t longest = 0;
  for (const TStrArray& l : lines_) {
    size_t sum = 0;
    for (const auto& v : l) sum += v.size() + 2;
    longest = std::max(longest, sum);
  }
  recordSize_ = static_cast<int>(std::max<size_t>(longest, 50) * 2);
  auto file = std::make_unique<TRecordFile>(recordSize_);
  for (size_t i = 0; i < lines_.size(); ++i) file->SetLine(static_cast<int>(i), lines_[i]);
  file_ = std::move(file);
  std::vector<TStrArray>().swap(lines_);
}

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
  std::string sig = "\t";
  for (int c : cols) sig += std::to_string(c) + "\t";
  if (sig != index_.signature) index_.Reset(sig, cols);
  // Lines added since the index was built join it now, with their values.
  int count = LineCount();
  for (int l = index_.indexedLines + 1; l <= count; ++l) index_.Add(LineKey(l), l);
  index_.indexedLines = std::max(index_.indexedLines, count);

  std::string key;
  for (int i = 0; i < 4; ++i) {
    if (cols[i] == 0) continue;
    key += '\t';
    key += std::to_string(cols[i]);
    key += '\t';
    key += *vals[i];
  }
  auto it = index_.nodes.find(key);
  if (it == index_.nodes.end() || it->second.lines.empty()) {
    index_.current = nullptr;
    return -1;
  }
  index_.current = &it->second;
  index_.position = 0;
  return it->second.lines.front();
}

int TDataTable::FindNext() {
  TFindNode* node = index_.current;
  if (!node) return -1;
  if (index_.position + 1 < node->lines.size()) return node->lines[++index_.position];
  index_.current = nullptr;
  return -1;
}

void TDataTable::MarkLine(int line) {
  if (line < 0) return;
  if (marks_.size() <= static_cast<size_t>(line)) marks_.resize(static_cast<size_t>(line) + 1, false);
  marks_[static_cast<size_t>(line)] = true;
}

bool TDataTable::IsLineMarked(int line) const {
  return line >= 0 && static_cast<size_t>(line) < marks_.size() && marks_[static_cast<size_t>(line)];
}

void TDataTable::ClearMarks() { marks_.clear(); }

}  // namespace vexa
