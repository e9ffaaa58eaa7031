#pragma once
// The reversed value layout of data files. In that layout the text of every
// col element is stored with its characters in reverse order, the entity
// references &amp; &quot; &apos; &gt; &lt; each kept as one readable unit.
// The conversion is its own inverse, so one stream class both reads and
// writes either way.
//
// The stream works on the bytes of windows-1251 data files, where a byte is
// a character. It never holds a file whole: reading keeps the requested
// count plus 256 bytes and reads 64-byte blocks more only to find the end of
// an element that crosses that limit; writing holds back at most one
// incomplete element.
//
// A source that ends inside a col element leaves that element unconverted.
// The stream owns the wrapped stream; Finish() writes what is held back and
// finishes it. Used by one thread at a time.

#include <string>
#include <string_view>

#include "base/stream.h"

namespace vexa {

class TReverseStream : public TStream {
 public:
  explicit TReverseStream(TStreamPtr stream);
  ~TReverseStream() override;  // finishes; a failure is dropped
  TReverseStream(const TReverseStream&) = delete;
  TReverseStream& operator=(const TReverseStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  void Finish() override;

 private:
  bool ReadMore(size_t count);
  size_t ReadThrough(char* out, size_t count);
  void ConvertFrom(size_t from, size_t limit, bool reading);

  TStreamPtr stream_;
  void Drop(size_t count);

  // Data not yet handed out (reading) or written (writing): the first used_
  // bytes of buffer_, which only grows, so reads never clear memory first.
  std::string buffer_;
  size_t used_ = 0;
  size_t scan_ = 0;     // where the search for the next "<col " resumes
  bool written_ = false;
  bool finished_ = false;
  bool sourceEnded_ = false;
};

// Converts one col value between the plain and the reversed layout, in place.
void ReverseColValue(char* value, size_t length);
// Converts every col element of a whole text (for small texts and tests).
std::string ReverseColValues(std::string_view xml);
// Makes every stream scan with 16-byte blocks even where the processor has
// AVX2, so that tests cover both scanners.
void UseBasicReverseScan(bool basic);

}  // namespace vexa
