// Data files read into a report form as a user opens them: plain and
// reversed, then saved and read again. Neither may crash, and a file the
// grid wrote must read back to the same file.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/stream.h"
#include "editor/reportgrid/fastrepgrids.h"

namespace {
const std::string& TemplateText() {
  static const std::string text = [] {
    vexa::TFileStream in(std::string(VEXA_TESTDATA_DIR) + "/reportgrid/form.vrk", vexa::FileMode::Read);
    std::string all(static_cast<size_t>(in.Size()), '\0');
    in.Read(all.data(), all.size());
    return all;
  }();
  return text;
}

std::string LoadAndSave(const std::string& bytes, bool reverse) {
  vexa::TFastRepGrid grid;
  vexa::TStringStream tpl(TemplateText());
  grid.LoadWholeTemplate(tpl);
  grid.SetWorkMode(vexa::wmWork);
  vexa::TStringStream in(bytes);
  grid.LoadData(in, reverse);
  return grid.SaveData(nullptr, "", reverse);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool reverse : {false, true}) {
    try {
      std::string saved = LoadAndSave(bytes, reverse);
      if (LoadAndSave(saved, reverse) != saved) __builtin_trap();
    } catch (const std::runtime_error&) {
      // a value the form refuses raises its message; no crash
    }
  }
  return 0;
}
