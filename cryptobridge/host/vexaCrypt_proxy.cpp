// vexaCrypt_proxy: the native-messaging host a browser extension starts.
// One request on standard input, one reply on standard output, then exit.

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cryptobridge/host/native_messaging.h"

int main() {
  using namespace vexa::crypto;
  ByteReader read = [](char* buffer, size_t size) -> long {
    while (true) {
      ssize_t n = ::read(STDIN_FILENO, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  };
  ByteWriter write = [](const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(STDOUT_FILENO, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  };
  return RunHost(read, write, [](const std::string& message) {
    std::fprintf(stderr, "vexaCrypt_proxy: %s\n", message.c_str());
  });
}
