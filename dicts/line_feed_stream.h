#pragma once
// Hands a stream to a reader one line at a time and knows which line it
// handed last. The event reader parses each block as it gets it, so while a
// handler runs, Line() is the line of the element being reported (of its
// end, for an element written over several lines). Dictionary files name
// that line in their errors.

#include <string>

#include "base/stream.h"

namespace vexa {

class TLineFeedStream : public TStream {
 public:
  explicit TLineFeedStream(TStream& source) : source_(source) {}

  size_t Read(void* buffer, size_t count) override;
  // The 1-based line of the bytes handed out last (0 before the first read).
  long Line() const { return line_; }

 private:
  TStream& source_;
  std::string pending_;
  size_t pos_ = 0;
  bool atEnd_ = false;
  bool lineOpen_ = false;  // the last bytes handed out did not end their line
  long line_ = 0;
};

}  // namespace vexa
