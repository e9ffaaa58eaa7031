#include "services/reverse_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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

// The masks of '<' and '>' in the `count` (at most 64) bytes at `at`.
inline void BlockMasks(const char* at, size_t count, uint64_t& lt, uint64_t& gt) {
  for (size_t k = 0; k < count; ++k) {
    lt |= at[k] == '<' ? uint64_t{1} << k : 0u;
    gt |= at[k] == '>' ? uint64_t{1} << k : 0u;
  }
}

constexpr size_t kSegment = 4096;

// The scan of the text, compiled twice: with 16-byte SSE2 blocks for every
// x86-64 processor and with 32-byte AVX2 blocks where the processor has them.
#define VEXA_SCAN_NAME ConvertRangeSse2
#define VEXA_MASKS_NAME MasksSse2
#define VEXA_SCAN_WIDTH 16
#include "services/reverse_scan.inc"
#undef VEXA_SCAN_NAME
#undef VEXA_MASKS_NAME
#undef VEXA_SCAN_WIDTH

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define VEXA_SCAN_NAME ConvertRangeAvx2
#define VEXA_MASKS_NAME MasksAvx2
#define VEXA_SCAN_WIDTH 32
#include "services/reverse_scan.inc"
#undef VEXA_SCAN_NAME
#undef VEXA_MASKS_NAME
#undef VEXA_SCAN_WIDTH
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// Set by tests to run the 16-byte scanner where AVX2 is available too.
std::atomic<bool> g_basicScan{false};

// Converts the col elements of data[from, end) whose "<col " starts before
// `limit`; bytes up to `readable` may be read beyond `end`. Returns where
// the next scan must resume; `pending` is set to the start of an element
// whose end is not in the range yet (kNone when there is none).
size_t ConvertRange(char* data, size_t from, size_t end, size_t limit, size_t readable, size_t& pending) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !g_basicScan.load(std::memory_order_relaxed)) {
    return ConvertRangeAvx2(data, from, end, limit, readable, pending);
  }
#endif
  return ConvertRangeSse2(data, from, end, limit, readable, pending);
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

void UseBasicReverseScan(bool basic) { g_basicScan.store(basic, std::memory_order_relaxed); }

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
    size_t resume = ConvertRange(buffer_.data(), scan_, used_, limit, buffer_.size(), pending);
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
  if (used_ < count && !sourceEnded_) return ReadThrough(static_cast<char*>(buffer), count);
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

// The same conversion without copying the data twice: the held bytes go to
// the caller's buffer first, the source fills the rest of it directly, and
// only the 256 bytes of read-ahead stay here. When the scan of the caller's
// part stops at an element that does not end there (or at a "<" too near
// its end to tell), that rest of the caller's part is scanned again here,
// joined to the read-ahead, and copied back: every element starting in it,
// not only the first, is completed.
size_t TReverseStream::ReadThrough(char* out, size_t count) {
  size_t got = used_;
  std::memcpy(out, buffer_.data(), used_);
  used_ = 0;
  while (got < count) {
    size_t n = stream_->Read(out + got, count - got);
    if (n == 0) {
      sourceEnded_ = true;
      break;
    }
    got += n;
  }
  while (used_ < kReadAhead && ReadMore(kReadAhead - used_)) {
  }
  size_t pending;
  ConvertRange(out, scan_, got, got, count, pending);
  scan_ = 0;
  if (pending != kNone) {
    size_t tail = got - pending;
    if (buffer_.size() < used_ + tail + kSlack) buffer_.resize(std::max(used_ + tail + kSlack, buffer_.size() * 2));
    std::memmove(buffer_.data() + tail, buffer_.data(), used_);
    std::memcpy(buffer_.data(), out + pending, tail);
    used_ += tail;
    ConvertFrom(0, tail, true);
    std::memcpy(out + pending, buffer_.data(), tail);
    Drop(tail);
    scan_ = scan_ > tail ? scan_ - tail : 0;
  }
  return got;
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
