#pragma once
// The native-messaging frame and the host's request handling.
//
// A frame is a 32-bit little-endian length followed by that many bytes of
// UTF-8. Reads loop until the wanted count has arrived or the input ends;
// an input that ends early is an error, never a wait for data that cannot
// come, and nothing beyond the announced body is read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cryptobridge/common/crypto_call.h"

namespace vexa::crypto {

class EFrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads up to `size` bytes into `buffer`; returns the count read, 0 at the
// end of the input, a negative value on a read error.
using ByteReader = std::function<long(char* buffer, size_t size)>;
using ByteWriter = std::function<bool(const char* data, size_t size)>;

// The browser does not send a message of 4 GB or more; the length field
// cannot say more than 4 GB - 1 anyway. A reply may not exceed 1 MB.
inline constexpr uint64_t kMaxRequestBytes = 0xFFFFFFFFull;
inline constexpr size_t kMaxReplyBytes = 1024 * 1024;

// One frame's body. Throws EFrameError when the input ends inside the
// length or the body, or cannot be read.
std::string ReadFrame(const ByteReader& read);
// The frame of `body` (length first). Throws EFrameError when the writer fails.
void WriteFrame(const ByteWriter& write, std::string_view body);

// The reply text escaping: \ \t \r \n " in that order; nothing else.
std::string EscapeReplyText(std::string_view text);
// {"res":"..."} or {"error":"..."} with the text escaped.
std::string BuildReply(bool isError, std::string_view text);

// Handles one request body and gives the reply body. Missing required
// values, a missing "object" or "method" and an unavailable server become
// error replies; an unknown object or method gives "OK". Malformed JSON,
// a value that does not convert and a server failure throw (the caller ends
// without a reply).
std::string HandleRequest(std::string_view body, const ServerSources& sources = {});

// The whole process: one frame in, one frame out. Returns the exit code;
// errors go to `errors` as one line.
int RunHost(const ByteReader& read, const ByteWriter& write, const std::function<void(const std::string&)>& errors,
            const ServerSources& sources = {});

}  // namespace vexa::crypto
