#pragma once
// gzip (RFC 1952) layers over other streams, written and read the way zlib's
// own gzip file functions do: compression level 9; reading accepts several
// members one after another, ignores what follows the last member, and
// passes data that does not start with a gzip header through unchanged.
//
// Both streams own the stream they wrap and finish it when they are finished.
// Neither can seek: Seek(0, Current) (the position) gives the number of
// uncompressed bytes handled so far; any move throws EStreamError.
// Used by one thread at a time.

#include <zlib.h>

#include <string>

#include "base/stream.h"

namespace vexa {

class TGzippedStream : public TStream {
 public:
  // Throws EStreamError("Can't gzopen.") when the compressor cannot start.
  explicit TGzippedStream(TStreamPtr target);
  ~TGzippedStream() override;  // finishes; a failure is dropped
  TGzippedStream(const TGzippedStream&) = delete;
  TGzippedStream& operator=(const TGzippedStream&) = delete;

  size_t Read(void* buffer, size_t count) override;  // throws: write only
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // Writes the gzip trailer, then finishes the target.
  void Finish() override;

 private:
  void Deflate(int flush);

  TStreamPtr target_;
  z_stream z_{};
  std::string out_;
  int64_t handled_ = 0;
  bool finished_ = false;
};

class TUngzippedStream : public TStream {
 public:
  // Throws EStreamError("Can't gzopen.") when the decompressor cannot start.
  explicit TUngzippedStream(TStreamPtr source);
  ~TUngzippedStream() override;
  TUngzippedStream(const TUngzippedStream&) = delete;
  TUngzippedStream& operator=(const TUngzippedStream&) = delete;

  // Decompressed bytes. Damaged or cut data throw EStreamError with zlib's
  // message ("unexpected end of file", "incorrect header check", ...).
  // The CRC-32 and length in each member's trailer are checked as zlib
  // checks them, with the same messages; the CRC is computed here with a
  // faster routine than zlib's own.
  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void Finish() override;

 private:
  enum class State { Start, Member, Direct, End };
  bool FillInput();
  void StartMemberOrEnd();
  void CheckOutput(const unsigned char* data, size_t size);
  void CheckTrailer();
  void LastConsumedInput(unsigned char (&last)[8]) const;

  TStreamPtr source_;
  z_stream z_{};
  std::string in_;
  State state_ = State::Start;
  bool sourceEnded_ = false;
  int64_t handled_ = 0;
  // The check of the current member, when it is ours rather than zlib's.
  bool ownCheck_ = false;
  uint32_t crc_ = 0;
  uint32_t memberSize_ = 0;
  // The last input bytes consumed before the start of in_ (the trailer of
  // a member may straddle two fills of the input buffer).
  unsigned char consumedBefore_[8] = {};
};

// Seek rule shared by streams that only know how far they have come.
int64_t SeekOnlyPosition(int64_t handled, int64_t offset, SeekOrigin origin);

}  // namespace vexa
