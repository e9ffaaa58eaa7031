#pragma once
// The compiled cache of a tests file: the image of a parsed block tree bound
// to the bytes of the file it came from, so an unchanged file need not be
// parsed again.
//
// Image layout (little-endian): "PT10", the checksum, the file's length, a
// 64-bit FNV-1a hash of the bytes, then the root block as rel_blocks.h
// writes it. Reading never trusts the image: anything that does not fit
// gives nothing, never a crash. The functions keep no state of their own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "relations/rel_blocks.h"

namespace vexa {

// The checksum of a tests file's bytes, as the cache header records it.
uint32_t TestsChecksum(std::string_view bytes);

// The cache file of a tests file: "<local data>/Tarmilon/VexaTests/" + the
// last two components of the path with "%", "/", ":", "@" and "\" replaced
// by "-", + ".cache". The folders are created.
std::string TestsCachePath(const std::string& testsPath);

// The cache image of a tree for the given file bytes, and the way back
// (nothing when the image does not belong to these bytes or is damaged).
std::string WriteTestsCache(const TLstBlk& tree, std::string_view fileBytes);
std::unique_ptr<TLstBlk> ReadTestsCache(std::string_view image, std::string_view fileBytes);

}  // namespace vexa
