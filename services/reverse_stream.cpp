#include "services/reverse_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr size_t kNone = std::string_view::npos;

// Buffers of the stream keep this many bytes beyond their data, so that a
// value can be read sixteen bytes at a time wherever it ends.
constexpr size_t kSlack = 16;

// ReverseColValue for a value inside a stream buffer (kSlack bytes may be
// read beyond it). Short values without "&" - nearly all of them: numbers,
// codes, short texts - are turned with two byte swaps instead of a loop.
inline void ReverseBufferedValue(char* value, size_t length) {
  if (length < 2) return;
  if (length <= 16) {
#if defined(__SSE2__)
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
    unsigned amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('&'))));
    if ((amps & ((1u << length) - 1u)) == 0) {
#else
    if (!std::memchr(value, '&', length)) {
#endif
      uint64_t head, tail;
      if (length <= 8) {
        std::memcpy(&head, value, 8);
        uint64_t keep = length == 8 ? 0 : ~0ull << (8 * length);
        uint64_t turned = __builtin_bswap64(head) >> (64 - 8 * length);
        head = (head & keep) | turned;
        std::memcpy(value, &head, 8);
      } else {
        std::memcpy(&head, value, 8);
        std::memcpy(&tail, value + length - 8, 8);
        head = __builtin_bswap64(head);
        tail = __builtin_bswap64(tail);
        std::memcpy(value, &tail, 8);
        std::memcpy(value + length - 8, &head, 8);
      }
      return;
    }
  }
  ReverseColValue(value, length);
}

// Bits of the "<" and of the ">" among the `count` (at most 16) bytes at `data`.
inline void TagMarks(const char* data, size_t count, unsigned& lt, unsigned& gt) {
#if defined(__SSE2__)
  if (count == 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    lt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('<'))));
    gt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('>'))));
    return;
  }
#endif
  lt = gt = 0;
  for (size_t i = 0; i < count; ++i) {
    lt |= data[i] == '<' ? 1u << i : 0u;
    gt |= data[i] == '>' ? 1u << i : 0u;
  }
}

// Converts the col elements of data[from, end) whose "<col " starts before
// `limit`. Only the "<" and ">" that matter in the current state are looked
// at: "<" outside an element and inside a value, ">" inside a start tag.
// Returns where the next scan must resume; `pending` is set to the start of
// an element whose end is not in the range yet (kNone when there is none).
size_t ConvertRange(char* data, size_t from, size_t end, size_t limit, size_t& pending) {
  enum { Outside, StartTag, Value } state = Outside;
  size_t element = 0, value = 0;
  pending = kNone;
  for (size_t i = from; i < end; i += 16) {
    unsigned lt, gt;
    TagMarks(data + i, std::min<size_t>(16, end - i), lt, gt);
    unsigned above = ~0u;  // bits not handled yet in this block
    for (;;) {
      unsigned m = (state == StartTag ? gt : lt) & above;
      if (m == 0) break;
      unsigned bit = static_cast<unsigned>(__builtin_ctz(m));
      above = bit == 31 ? 0u : ~((2u << bit) - 1u);
      size_t e = i + bit;
      if (state == Outside) {
        if (e >= limit) return e;
        if (e + kColStart.size() > end) {
          pending = e;  // perhaps a "<col " cut by the end
          return e;
        }
        if (std::memcmp(data + e + 1, "col ", 4) == 0) {
          element = e;
          state = StartTag;
        }
      } else if (state == StartTag) {
        if (data[e - 1] == '/') {
          state = Outside;
        } else {
          value = e + 1;
          state = Value;
        }
      } else {
        if (e + kColEnd.size() > end) break;
        if (std::memcmp(data + e, kColEnd.data(), kColEnd.size()) == 0) {
          ReverseBufferedValue(data + value, e - value);
          state = Outside;
        }
      }
    }
  }
  if (state != Outside) pending = element;
  return state != Outside ? element : end;
}

}  // namespace

// The text is cut into units (an entity reference or one byte) from the left,
// and the units are laid out in reverse order. Cutting in one pass keeps
// "&amp;lt;" (a literal "&lt;") from being taken for an entity after "&amp;"
// has been turned, so every value comes back exactly as it went in.
//
// Done in place: the whole value is reversed, then each entity found in the
// original is turned forwards again where it landed.
void ReverseColValue(char* value, size_t length) {
  constexpr size_t kMaxSpans = 64;
  size_t spanStart[kMaxSpans], spanLength[kMaxSpans];
  size_t spans = 0;
  const char* end = value + length;
  bool plain = true;
  for (size_t i = 0; i < length && plain; ++i) plain = value[i] != '&';
  if (plain) {
    std::reverse(value, value + length);
    return;
  }
  for (const char* p = value; (p = static_cast<const char*>(std::memchr(p, '&', end - p))) != nullptr;) {
    size_t unit = EntityLength(p, end - p);
    if (unit > 1) {
      if (spans == kMaxSpans) {
        // More entities than we track: reverse the rest of the value piece by
        // piece around a fixed point instead.
        size_t head = p - value;
        ReverseColValue(value + head, length - head);
        std::rotate(value, value + head, value + length);
        std::reverse(value + length - head, value + length);
        for (size_t i = 0; i < spans; ++i) {
          std::reverse(value + length - spanStart[i] - spanLength[i], value + length - spanStart[i]);
        }
        return;
      }
      spanStart[spans] = p - value;
      spanLength[spans++] = unit;
    }
    p += unit;
  }
  std::reverse(value, value + length);
  for (size_t i = 0; i < spans; ++i) {
    std::reverse(value + length - spanStart[i] - spanLength[i], value + length - spanStart[i]);
  }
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
  if (buffer_.size() < used_ + count + kSlack) buffer_.resize(std::max(used_ + count + kSlack, buffer_.size() * 2));
  size_t n = stream_->Read(buffer_.data() + used_, count);
  used_ += n;
  if (n == 0) sourceEnded_ = true;
  return n > 0;
}

void TReverseStream::Drop(size_t count) {
  std::memmove(buffer_.data(), buffer_.data() + count, used_ - count);
  used_ -= count;
}

// Converts the col elements whose "<col " starts at or after `from` and
// before `limit`. When reading, an element whose end is not buffered yet is
// completed from the source in 64-byte blocks (a source that ends first
// leaves it unconverted); when writing the search stops there. Leaves scan_
// where the next search must resume.
void TReverseStream::ConvertFrom(size_t from, size_t limit, bool reading) {
  scan_ = from;
  for (;;) {
    size_t pending;
    size_t resume = ConvertRange(buffer_.data(), scan_, used_, limit, pending);
    if (pending == kNone) {
      scan_ = reading ? std::max(resume, std::min(limit, used_)) : resume;
      return;
    }
    scan_ = pending;
    if (!reading) return;
    if (!ReadMore(kBlock)) {
      scan_ = used_;
      return;
    }
  }
}

size_t TReverseStream::Read(void* buffer, size_t count) {
  if (count == 0) return 0;
  while (used_ < count + kReadAhead && ReadMore(count + kReadAhead - used_)) {
  }
  size_t n = std::min(count, used_);
  ConvertFrom(scan_, n, true);
  n = std::min(count, used_);
  std::memcpy(buffer, buffer_.data(), n);
  Drop(n);
  scan_ = scan_ > n ? scan_ - n : 0;
  return n;
}

size_t TReverseStream::Write(const void* buffer, size_t count) {
  if (finished_) throw EStreamError("Stream is closed");
  if (buffer_.size() < used_ + count + kSlack) buffer_.resize(std::max(used_ + count + kSlack, buffer_.size() * 2));
  std::memcpy(buffer_.data() + used_, buffer, count);
  used_ += count;
  written_ = true;
  ConvertFrom(scan_, used_, false);
  // Everything before the next search position is final.
  if (scan_ > 0) {
    stream_->Write(buffer_.data(), scan_);
    Drop(scan_);
    scan_ = 0;
  }
  return count;
}

void TReverseStream::Finish() {
  if (finished_) return;
  finished_ = true;
  if (written_ && used_ > 0) {
    stream_->Write(buffer_.data(), used_);
    used_ = 0;
  }
  stream_->Finish();
}

}  // namespace vexa
