// The settings files can be edited by hand or left half-written by another
// program: reading any bytes must work, and a value written over them must
// read back unchanged while other keys keep their values.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "base/settings.h"
#include "fuzz/fuzz_scratch.h"

namespace {
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vexa::SettingsScope;
  const std::string user = vexa::fuzzing::Scratch().File("user.ini");
  const std::string machine = vexa::fuzzing::Scratch().File("machine.ini");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Put(user, bytes);
  Put(machine, "");
  vexa::TSettingsStore store(user, machine);
  // The input's first line, cut in two, names the key and the value of the
  // probe written below, so that odd names are tried too.
  std::string first = bytes.substr(0, bytes.find('\n'));
  std::string key = "Software\\T\\" + first.substr(0, first.size() / 2);
  std::string name = first.substr(first.size() / 2);
  std::string before = store.Read(SettingsScope::User, "Software\\Other", "v").value_or("\x01");
  for (const std::string& n : store.ValueNames(SettingsScope::User, key)) (void)store.Read(SettingsScope::User, key, n);
  const std::string value = "a=b[c]\\n\r\n\t" + bytes.substr(0, 16);
  if (!store.Write(SettingsScope::User, key, name, value)) __builtin_trap();
  if (store.Read(SettingsScope::User, key, name) != value) __builtin_trap();
  std::string after = store.Read(SettingsScope::User, "Software\\Other", "v").value_or("\x01");
  if (before != after) __builtin_trap();  // the probe's key lies under "Software\T"
  return 0;
}
