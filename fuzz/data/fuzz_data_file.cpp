// Any bytes as a data file: loading must end without a crash, and what was
// loaded must save and load again without one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool reverse = size > 0 && (data[0] & 1);
  vexa::TDataForm form(0);
  vexa::TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    vexa::ReadDataFile(in, form, reverse);
  } catch (const vexa::EDataError&) {
    return 0;  // a temporary file could not be written
  }
  vexa::TStringStream first;
  vexa::WriteDataFile(first, form, "", "", "", reverse);
  vexa::TDataForm again(0);
  vexa::TStringStream second(first.Data());
  vexa::ReadDataFile(second, again, reverse);
  return 0;
}
