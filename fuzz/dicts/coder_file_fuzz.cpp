// Coder files come with the templates: any file must either load or be
// refused with a file error, and a loaded coder must compose codes of its
// length and check, show and choose without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/stream.h"
#include "base/utf8.h"
#include "dicts/VexaCoder.h"
#include "dicts/dict_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::TCoder coder;
  vexa::TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    coder.LoadFrom(in, "fuzz.xml");
  } catch (const vexa::EDictFileError&) {
    if (!coder.blocks.empty()) __builtin_trap();  // a refused file leaves nothing behind
    return 0;
  }
  const std::string composed = coder.ComposeCode();
  if (vexa::Utf8Length(composed) != static_cast<size_t>(coder.minLength)) __builtin_trap();
  (void)coder.VerifyCode(composed);
  (void)coder.VerifyCode(std::string(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
  coder.ShowCode(composed);
  // Pick the last active option of every parameter, as a user might.
  for (auto& block : coder.blocks)
    for (auto& param : block->params)
      if (!param->activeOptions.empty()) coder.ChooseOption(*param, static_cast<int>(param->activeOptions.size()) - 1);
  if (vexa::Utf8Length(coder.code) != static_cast<size_t>(coder.minLength)) __builtin_trap();
  return 0;
}
