/*
 * Wraps zlib deflate and inflate as streams in the gzip format. TGzippedStream compresses each
 * Write into its target; Finish, also run by the destructor, writes the gzip trailer and then
 * finishes the target. TUngzippedStream reads its source in chunks, inflates one gzip member after
 * another, and passes data that does not start with the gzip magic through unchanged. Where zlib's
 * own check is off, it verifies the CRC-32 and length itself with libdeflate. Both streams count
 * handled uncompressed bytes and allow seeking only to report that position.
 */
#include "services/gzip_streams.h"

#include <libdeflate.h>

#include <cstring>

namespace vexa {
namespace {
constexpr size_t kChunk = 128 * 1024;
constexpr int kGzipWindow = 15 + 16;  // deflate window with the gzip wrapper

std::string ZlibMessage(const z_stream& z, int code) {
  if (z.msg) return z.msg;
  switch (code) {
    case Z_MEM_ERROR: return "out of memory";
    case Z_BUF_ERROR: return "unexpected end of file";
    default: return "compressed data error";
  }
}
}  // namespace

// Only position queries pass: with 10 bytes handled, Current 0 or Begin 10 give 10, and any other
// move, such as Begin 0, throws.
int64_t SeekOnlyPosition(int64_t handled, int64_t offset, SeekOrigin origin) {
  if ((origin == SeekOrigin::Current && offset == 0) || (origin == SeekOrigin::Begin && offset == handled)) {
    return handled;
  }
  throw EStreamError("Stream does not support seeking");
}

TGzippedStream::TGzippedStream(TStreamPtr target) : target_(std::move(target)) {
  // Uses compression level 9 and memory level 8; a null target throws as well.
  if (!target_ || deflateInit2(&z_, 9, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw EStreamError("Can't gzopen.");
  }
  out_.resize(kChunk);
}

// A destructor must not throw, so errors of the final flush are dropped here; callers who need
// them call Finish first.
TGzippedStream::~TGzippedStream() {
  try {
    Finish();
  } catch (...) {
  }
  deflateEnd(&z_);
}

size_t TGzippedStream::Read(void*, size_t) { throw EStreamError("Stream is write-only"); }

// With Z_NO_FLUSH the loop runs again while deflate fills the whole buffer, since more output may
// be pending; with Z_FINISH it runs until the stream end. Each pass hands its output to the target
// at once.
void TGzippedStream::Deflate(int flush) {
  for (;;) {
    z_.next_out = reinterpret_cast<Bytef*>(out_.data());
    z_.avail_out = static_cast<uInt>(out_.size());
    int rc = deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) throw EStreamError(ZlibMessage(z_, rc));
    size_t produced = out_.size() - z_.avail_out;
    if (produced > 0) target_->Write(out_.data(), produced);
    if (flush == Z_FINISH ? rc == Z_STREAM_END : z_.avail_out != 0) return;
  }
}

size_t TGzippedStream::Write(const void* buffer, size_t count) {
  if (finished_) throw EStreamError("Stream is closed");
  const Bytef* p = static_cast<const Bytef*>(buffer);
  size_t left = count;
  while (left > 0) {
    // avail_in is a 32-bit uInt, so large buffers go in as parts of at most 2^30 bytes.
    uInt part = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    z_.next_in = const_cast<Bytef*>(p);
    z_.avail_in = part;
    Deflate(Z_NO_FLUSH);
    p += part;
    left -= part;
  }
  // handled_ counts uncompressed bytes, which is the position SeekOnlyPosition reports.
  handled_ += static_cast<int64_t>(count);
  return count;
}

int64_t TGzippedStream::Seek(int64_t offset, SeekOrigin origin) {
  return SeekOnlyPosition(handled_, offset, origin);
}

void TGzippedStream::Finish() {
  if (finished_) return;
  // Set before deflating, so the destructor does not retry a flush that threw and later writes
  // fail.
  finished_ = true;
  z_.next_in = nullptr;
  z_.avail_in = 0;
  Deflate(Z_FINISH);
  target_->Finish();
}

TUngzippedStream::TUngzippedStream(TStreamPtr source) : source_(std::move(source)) {
  // With 15 + 16, inflate accepts only gzip, not raw or zlib data, which is why StartMemberOrEnd
  // handles passthrough of other data.
  if (!source_ || inflateInit2(&z_, kGzipWindow) != Z_OK) throw EStreamError("Can't gzopen.");
  in_.resize(kChunk);
}

TUngzippedStream::~TUngzippedStream() { inflateEnd(&z_); }

// Rebuilds the last eight consumed bytes across refills. If three bytes of the current buffer are
// consumed, five come from the tail of consumedBefore_ and three from the buffer. Before any
// input, next_in is null and all eight come from consumedBefore_.
void TUngzippedStream::LastConsumedInput(unsigned char (&last)[8]) const {
  size_t consumed = z_.next_in ? static_cast<size_t>(z_.next_in - reinterpret_cast<const Bytef*>(in_.data())) : 0;
  size_t fromHere = std::min<size_t>(consumed, 8);
  std::memcpy(last, consumedBefore_ + fromHere, 8 - fromHere);
  std::memcpy(last + 8 - fromHere, in_.data() + consumed - fromHere, fromHere);
}

bool TUngzippedStream::FillInput() {
  if (sourceEnded_) return false;
  unsigned char last[8];
  LastConsumedInput(last);
  // Saved before the memmove below overwrites the consumed bytes, so the trailer stays available
  // to CheckTrailer.
  std::memcpy(consumedBefore_, last, 8);
  // Keep unread input at the front, then top up from the source.
  if (z_.avail_in > 0 && z_.next_in != reinterpret_cast<Bytef*>(in_.data())) {
    std::memmove(in_.data(), z_.next_in, z_.avail_in);
  }
  size_t have = z_.avail_in;
  size_t n = source_->Read(in_.data() + have, in_.size() - have);
  // Once the source returns nothing, it is never read again.
  if (n == 0) sourceEnded_ = true;
  z_.next_in = reinterpret_cast<Bytef*>(in_.data());
  z_.avail_in = static_cast<uInt>(have + n);
  return n > 0;
}

// Looks at the next input: a gzip header starts a member; at the very start
// anything else is passed through; after a member anything else ends the
// data, as zlib's reader does.
void TUngzippedStream::StartMemberOrEnd() {
  // Checking the magic needs two bytes, which one short read may not deliver.
  while (z_.avail_in < 2 && FillInput()) {
  }
  bool magic = z_.avail_in >= 2 && z_.next_in[0] == 0x1f && z_.next_in[1] == 0x8b;
  if (magic) {
    // The first member uses the freshly initialised state; later members need a reset.
    if (state_ != State::Start) inflateReset(&z_);
    state_ = State::Member;
    // zlib checks the data itself only where the header carries a CRC of
    // its own (or the flags are not buffered yet); that check needs its
    // running CRC of the header.
    constexpr unsigned char kHeaderCrc = 0x02;
    ownCheck_ = z_.avail_in >= 4 && (z_.next_in[3] & kHeaderCrc) == 0;
    inflateValidate(&z_, ownCheck_ ? 0 : 1);
    crc_ = 0;
    memberSize_ = 0;
  } else if (state_ == State::Start) {
    // An empty source ends at once, so Read gives 0.
    state_ = z_.avail_in > 0 ? State::Direct : State::End;
  } else {
    state_ = State::End;
  }
}

size_t TUngzippedStream::Read(void* buffer, size_t count) {
  if (count == 0) return 0;
  // The kind of data is decided on the first Read, not in the constructor.
  if (state_ == State::Start) StartMemberOrEnd();
  if (state_ == State::Direct) {
    // In passthrough, a read at the end of the source gives 0.
    if (z_.avail_in == 0) FillInput();
    size_t n = std::min<size_t>(count, z_.avail_in);
    std::memcpy(buffer, z_.next_in, n);
    z_.next_in += n;
    z_.avail_in -= static_cast<uInt>(n);
    handled_ += static_cast<int64_t>(n);
    return n;
  }
  z_.next_out = static_cast<Bytef*>(buffer);
  // Clamped so the count fits avail_out, so a Read may return less than was asked.
  z_.avail_out = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
  while (state_ == State::Member && z_.avail_out > 0) {
    // Input ended inside a member, so the gzip data is truncated.
    if (z_.avail_in == 0 && !FillInput()) {
      throw EStreamError("unexpected end of file");
    }
    Bytef* before = z_.next_out;
    int rc = inflate(&z_, Z_NO_FLUSH);
    // Checked right after each inflate, before a member change resets the running values.
    if (ownCheck_) CheckOutput(before, static_cast<size_t>(z_.next_out - before));
    if (rc == Z_STREAM_END) {
      if (ownCheck_) CheckTrailer();
      StartMemberOrEnd();
    } else if (rc == Z_BUF_ERROR) {
      if (!FillInput()) throw EStreamError("unexpected end of file");
    } else if (rc != Z_OK) {
      throw EStreamError(ZlibMessage(z_, rc));
    }
  }
  // Gives zero when the state was already End.
  size_t produced = std::min<size_t>(count, 1u << 30) - z_.avail_out;
  handled_ += static_cast<int64_t>(produced);
  return produced;
}

void TUngzippedStream::CheckOutput(const unsigned char* data, size_t size) {
  crc_ = libdeflate_crc32(crc_, data, size);
  // The uint32_t wraps around, giving the length modulo 2^32 that the trailer holds.
  memberSize_ += static_cast<uint32_t>(size);
}

// The trailer is the last eight bytes inflate consumed: the CRC-32 and the
// length modulo 2^32, both little-endian.
void TUngzippedStream::CheckTrailer() {
  unsigned char t[8];
  LastConsumedInput(t);
  auto word = [&t](int at) {
    return uint32_t{t[at]} | uint32_t{t[at + 1]} << 8 | uint32_t{t[at + 2]} << 16 | uint32_t{t[at + 3]} << 24;
  };
  if (word(0) != crc_) throw EStreamError("incorrect data check");
  if (word(4) != memberSize_) throw EStreamError("incorrect length check");
}

int64_t TUngzippedStream::Seek(int64_t offset, SeekOrigin origin) {
  return SeekOnlyPosition(handled_, offset, origin);
}

void TUngzippedStream::Finish() { source_->Finish(); }

}  // namespace vexa
