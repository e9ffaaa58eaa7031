// Tests files come from outside: any text either parses or raises the
// lexer's syntax error; whatever parses survives a round trip through the
// cache.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lexer/ing_lex.h"
#include "relations/RepTestsParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    auto tree = vexa::ParseTests(text);
    std::string image = vexa::WriteTestsCache(*tree, text);
    auto back = vexa::ReadTestsCache(image, text);
    if (!back || vexa::WriteTestsCache(*back, text) != image) __builtin_trap();
  } catch (const vexa::EIngLexException&) {
  }
  return 0;
}
