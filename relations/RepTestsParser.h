#pragma once
// The tests language: parsing a tests file into a block tree, and loading a
// file through its compiled cache (rel_cache.h), which spares parsing
// unchanged files.
//
// One lexer serves all tests parsing in the process; parsing is serialised
// on it, so the functions below may be called from any thread.
//
// Failures: a syntax error raises EIngLexException (0-based line, 1-based
// column, the message users see). Everything that goes wrong with the cache
// (missing, truncated, foreign, unwritable) falls back to parsing silently.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lexer/ing_lex.h"
#include "relations/rel_blocks.h"
#include "relations/rel_cache.h"

namespace vexa {

// Parses the text of a tests file.
std::unique_ptr<TLstBlk> ParseTests(std::string_view text);

struct TTestsLoad {
  std::unique_ptr<TLstBlk> tree;  // none when the file is missing
  bool fromCache = false;
};

// Reads a tests file and returns its tree: from the cache when the cache
// matches the file's bytes, otherwise parsed (and the cache rewritten).
// `readFile` reads the whole file (false when it is missing); the default
// reads through the address layer (local paths and "://" addresses).
using TReadFileFunc = bool (*)(const std::string& path, std::string& bytes);
TTestsLoad LoadTestsFile(const std::string& path, TReadFileFunc readFile = nullptr);

}  // namespace vexa
