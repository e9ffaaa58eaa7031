// Any bytes as a data file, read plainly and in reverse mode: loading must
// end without a crash, and what was loaded must save and load again without
// one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/data_file.h"

namespace {
void LoadSaveLoad(const uint8_t* data, size_t size, bool reverse) {
  vexa::TDataForm form(0);
  vexa::TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    vexa::ReadDataFile(in, form, reverse);
  } catch (const vexa::EDataError&) {
    return;  // a limit of the store, or a temporary file that could not be written
  }
  vexa::TStringStream first;
  vexa::WriteDataFile(first, form, "", "", "", reverse);
  vexa::TDataForm again(0);
  vexa::TStringStream second(first.Data());
  vexa::ReadDataFile(second, again, reverse);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadSaveLoad(data, size, false);
  LoadSaveLoad(data, size, true);
  return 0;
}
