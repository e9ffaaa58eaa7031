// Formula texts from templates are outside input: parsing, instantiating and
// calculating any of them must neither crash nor loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/RepDatas_classic.h"
#include "formulas/IngFormulas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  TDataStorage store;
  for (int l = 1; l <= 3; ++l) {
    store.SetValue("F", "CS", l, "T", l, 1, std::to_string(l));
    store.SetCloneParam("F", "CS", l, "KOD", std::to_string(l % 2));
  }
  TIngFormulas engine;
  engine.SetStorage(&store);
  std::string text = "=" + std::string(reinterpret_cast<const char*>(data), size);
  std::string error;
  engine.AddFormula("F", "CS", error, 2, false, text, 2, 1, "T");
  engine.AddFormula("F", "", error, 0, true, text, 3, 1, "T");
  engine.Calculate("*", "*");
  engine.SetValue("F", "CS", 2, "T", 2, 1, "7");
  return 0;
}
