#include "services/reverse_stream.h"

#include <algorithm>
#include <cstring>

namespace vexa {
namespace {

constexpr std::string_view kColStart = "<col ";
constexpr std::string_view kColEnd = "</col>";
constexpr size_t kReadAhead = 256;
constexpr size_t kBlock = 64;

size_t EntityLength(const char* p, size_t left) {
  static constexpr std::string_view kEntities[] = {"&amp;", "&quot;", "&apos;", "&gt;", "&lt;"};
  for (std::string_view e : kEntities) {
    if (left >= e.size() && std::memcmp(p, e.data(), e.size()) == 0) return e.size();
  }
  return 1;
}

}  // namespace

// The text is cut into units (an entity reference or one byte) from the left,
// and the units are laid out in reverse order. Cutting in one pass keeps
// "&amp;lt;" (a literal "&lt;") from being taken for an entity after "&amp;"
// has been turned, so every value comes back exactly as it went in.
void ReverseColValue(char* value, size_t length) {
  thread_local std::string out;
  out.resize(length);
  size_t end = length;
  for (size_t i = 0; i < length;) {
    size_t unit = value[i] == '&' ? EntityLength(value + i, length - i) : 1;
    end -= unit;
    std::memcpy(out.data() + end, value + i, unit);
    i += unit;
  }
  std::memcpy(value, out.data(), length);
}

std::string ReverseColValues(std::string_view xml) {
  auto source = std::make_unique<TStringStream>(std::string(xml));
  TReverseStream reverse(std::move(source));
  return reverse.ReadAll();
}

TReverseStream::TReverseStream(TStreamPtr stream) : stream_(std::move(stream)) {
  if (!stream_) throw EStreamError("No stream to reverse");
}

TReverseStream::~TReverseStream() {
  try {
    Finish();
  } catch (...) {
  }
}

bool TReverseStream::ReadMore(size_t count) {
  if (sourceEnded_) return false;
  size_t have = buffer_.size();
  buffer_.resize(have + count);
  size_t n = stream_->Read(buffer_.data() + have, count);
  buffer_.resize(have + n);
  if (n == 0) sourceEnded_ = true;
  return n > 0;
}

// Converts the col elements whose "<col " starts at or after `from` and
// before `limit`. When reading, an element whose end is not buffered yet is
// completed from the source in 64-byte blocks; when writing the search stops
// there. Returns the end of the last converted element (or `from`), and
// leaves scan_ where the next search must resume.
size_t TReverseStream::ConvertFrom(size_t from, size_t limit, bool reading) {
  size_t lastEnd = from;
  size_t pos = from;
  for (;;) {
    size_t start = std::string_view(buffer_).find(kColStart, pos);
    if (start == std::string_view::npos || start >= limit) {
      // Nothing more starts in range; a "<col" cut at the end may still grow.
      scan_ = reading ? std::max(pos, limit) : std::max(pos, buffer_.size() >= 4 ? buffer_.size() - 4 : 0);
      if (start != std::string_view::npos) scan_ = std::min(scan_, start);
      return lastEnd;
    }
    size_t gt = buffer_.find('>', start + kColStart.size());
    while (gt == std::string::npos && reading && ReadMore(kBlock)) {
      gt = buffer_.find('>', start + kColStart.size());
    }
    if (gt == std::string::npos) {
      scan_ = reading ? buffer_.size() : start;
      return lastEnd;
    }
    if (buffer_[gt - 1] == '/') {
      pos = gt + 1;
      continue;
    }
    size_t close = buffer_.find(kColEnd, gt + 1);
    while (close == std::string::npos && reading) {
      size_t searched = buffer_.size() >= kColEnd.size() ? buffer_.size() - kColEnd.size() + 1 : 0;
      if (!ReadMore(kBlock)) break;
      close = buffer_.find(kColEnd, std::max(searched, gt + 1));
    }
    if (close == std::string::npos) {
      scan_ = reading ? buffer_.size() : start;
      return lastEnd;
    }
    ReverseColValue(buffer_.data() + gt + 1, close - gt - 1);
    pos = lastEnd = close + kColEnd.size();
  }
}

size_t TReverseStream::Read(void* buffer, size_t count) {
  if (count == 0) return 0;
  while (buffer_.size() < count + kReadAhead && ReadMore(count + kReadAhead - buffer_.size())) {
  }
  size_t limit = std::min(count, buffer_.size());
  ConvertFrom(scan_, limit, true);
  size_t n = std::min(count, buffer_.size());
  std::memcpy(buffer, buffer_.data(), n);
  buffer_.erase(0, n);
  scan_ = scan_ > n ? scan_ - n : 0;
  return n;
}

size_t TReverseStream::Write(const void* buffer, size_t count) {
  if (finished_) throw EStreamError("Stream is closed");
  buffer_.append(static_cast<const char*>(buffer), count);
  written_ = true;
  ConvertFrom(scan_, buffer_.size(), false);
  // Everything before the next search position is final.
  size_t ready = scan_;
  if (ready > 0) {
    stream_->Write(buffer_.data(), ready);
    buffer_.erase(0, ready);
    scan_ = 0;
  }
  return count;
}

void TReverseStream::Finish() {
  if (finished_) return;
  finished_ = true;
  if (written_ && !buffer_.empty()) {
    stream_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  stream_->Finish();
}

}  // namespace vexa
