#pragma once
// Listing local files by mask, as the program's file functions do. A mask is
// a path whose elements may hold the wildcards * and ? (any run, one
// character), in the last element and in folder elements alike
// ("/data/*/forms/*.xml"). Names match without regard to case, so masks
// written for the old program keep finding its files; "*.*" matches every
// name, with or without a dot.

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// True when `name` matches the wildcard pattern (case-insensitive).
bool MatchesMask(std::string_view name, std::string_view pattern);

enum class ListKind { Files, Folders };

// The full paths of the files (everything that is not a folder) or folders
// matching the mask, folder by folder in the order the folders were found,
// names sorted within a folder. "\" is taken as "/". A mask without a folder
// part searches the root folder. "." and ".." are never listed. A mask that
// matches nothing, or whose folders do not exist, gives an empty list.
std::vector<std::string> ListLocal(std::string_view mask, ListKind kind);

}  // namespace vexa
