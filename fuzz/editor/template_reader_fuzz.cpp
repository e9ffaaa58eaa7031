// Templates from anywhere: the reader must end in an error or a consistent
// grid, at every kind of target.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "editor/model/fastgrids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  for (vexa::TGridCell target : {vexa::TGridCell{0, 0}, vexa::TGridCell{-1, -1}, vexa::TGridCell{2, 3}}) {
    vexa::TFastGrid grid;
    try {
      grid.LoadTemplateText(doc, target, vexa::loAll);
    } catch (const std::runtime_error&) {
    }
    grid.TemplateText(grid.WholeGrid(), true);
    grid.Undo();
  }
  return 0;
}
