/*
 * Refills a 64 KiB buffer from the source and hands out at most the bytes up to the next line feed
 * per read. A line is counted each time a read starts a new one, so a line split by a short count
 * or by a refill is counted only once.
 */
#include "dicts/line_feed_stream.h"

#include <cstring>

namespace vexa {

size_t TLineFeedStream::Read(void* buffer, size_t count) {
  if (count == 0) return 0;
  if (pos_ >= pending_.size()) {
    if (atEnd_) return 0;
    pending_.resize(64 * 1024);
    const size_t n = source_.Read(pending_.data(), pending_.size());
    pending_.resize(n);
    pos_ = 0;
    if (n == 0) {
      atEnd_ = true;
      return 0;
    }
  }
  const size_t eol = pending_.find('\n', pos_);
  size_t n = (eol == std::string::npos ? pending_.size() : eol + 1) - pos_;
  if (n > count) n = count;
  std::memcpy(buffer, pending_.data() + pos_, n);
  if (!lineOpen_) ++line_;
  pos_ += n;
  lineOpen_ = pending_[pos_ - 1] != '\n';
  return n;
}

}  // namespace vexa
