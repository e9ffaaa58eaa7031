/*
 * Wraps the stream OpenAddress returns and forwards every call to it; a failed open is caught in
 * the constructor and leaves stream_ empty, and each method checks for that first.
 */
#include "services/vexa_stream.h"

#include "services/address_open.h"

namespace vexa {

TVexaStream::TVexaStream(const std::string& address, bool forWriting) : address_(address) {
  try {
    stream_ = OpenAddress(address, forWriting, true);
  } catch (const std::exception&) {
    stream_.reset();
  }
}

TVexaStream::~TVexaStream() = default;

// With nothing opened, Read gives 0, Size gives -1 and Finish does nothing, while Write and Seek
// throw EStreamError naming the address.
size_t TVexaStream::Read(void* buffer, size_t count) { return stream_ ? stream_->Read(buffer, count) : 0; }

size_t TVexaStream::Write(const void* buffer, size_t count) {
  if (!stream_) throw EStreamError("Cannot write to address \"" + address_ + "\"");
  return stream_->Write(buffer, count);
}

int64_t TVexaStream::Seek(int64_t offset, SeekOrigin origin) {
  if (!stream_) throw EStreamError("Cannot open address \"" + address_ + "\"");
  return stream_->Seek(offset, origin);
}

int64_t TVexaStream::Size() { return stream_ ? stream_->Size() : -1; }

void TVexaStream::Finish() {
  if (stream_) stream_->Finish();
}

}  // namespace vexa
