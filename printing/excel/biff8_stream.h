#pragma once
// Buffered BIFF8 record output: records are built in place in a buffer and
// handed to a sink in large pieces. The position counts every byte written
// so far, which is what BOUNDSHEET and EXTSST offsets refer to.

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace vexa::biff8 {

// Largest record body BIFF8 allows; longer data goes on in CONTINUE records.
inline constexpr size_t kMaxRecordData = 8224;

// Receives the stream's bytes in order; null data only counts them (the
// sizing pass).
using TSink = std::function<void(const uint8_t* data, size_t size)>;

class TRecordStream {
 public:
  explicit TRecordStream(TSink sink) : sink_(std::move(sink)) { buffer_.resize(kBufferSize); }
  ~TRecordStream() = default;

  void Begin(uint16_t type) {
    if (kBufferSize - size_ < kMaxRecordData + 4) Flush();
    start_ = size_;
    Put16(type);
    Put16(0);
  }
  // Closes the record begun last and writes its length.
  void End() {
    const size_t length = size_ - start_ - 4;
    buffer_[start_ + 2] = static_cast<uint8_t>(length);
    buffer_[start_ + 3] = static_cast<uint8_t>(length >> 8);
  }
  // Bytes of the open record's body so far.
  size_t RecordLength() const { return size_ - start_ - 4; }
  // Offset of the write position from the open record's header.
  size_t OffsetInRecord() const { return size_ - start_; }

  void Put8(uint8_t v) { buffer_[size_++] = v; }
  void Put16(uint16_t v) {
    buffer_[size_++] = static_cast<uint8_t>(v);
    buffer_[size_++] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(uint32_t v) {
    Put16(static_cast<uint16_t>(v));
    Put16(static_cast<uint16_t>(v >> 16));
  }
  void PutDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(static_cast<uint32_t>(bits));
    Put32(static_cast<uint32_t>(bits >> 32));
  }
  void PutBytes(const void* data, size_t size) {
    std::memcpy(buffer_.data() + size_, data, size);
    size_ += size;
  }

  uint64_t Position() const { return flushed_ + size_; }
  // Hands everything buffered to the sink (a record must be closed first).
  void Flush() {
    if (size_ == 0) return;
    sink_(buffer_.data(), size_);
    flushed_ += size_;
    size_ = 0;
    start_ = 0;
  }

 private:
  static constexpr size_t kBufferSize = 1 << 16;
  TSink sink_;
  std::vector<uint8_t> buffer_;
  size_t size_ = 0;
  size_t start_ = 0;
  uint64_t flushed_ = 0;
};

}  // namespace vexa::biff8
