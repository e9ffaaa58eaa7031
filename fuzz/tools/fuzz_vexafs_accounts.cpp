// The accounts file of the remote file server, as an administrator (or a
// damaged disk) leaves it: read, or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/fs_util.h"
#include "fuzz/fuzz_scratch.h"
#include "tools/vexafs_server/accounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = vexa::fuzzing::Scratch().File("accounts");
  if (!vexa::WriteFileSafely(file, std::string(reinterpret_cast<const char*>(data), size))) __builtin_trap();
  vexa::vexafs::Accounts accounts;
  try {
    accounts.Load(file);
  } catch (const std::runtime_error&) {
    return 0;
  }
  return 0;
}
