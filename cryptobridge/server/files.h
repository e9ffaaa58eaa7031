#pragma once
// File work of the helper and zip objects: masks with "*" and "?" matched
// without regard to case (as pages written for the other platform expect),
// copies of files and folder trees, and zip archives on libzip.

#include <string>
#include <string_view>
#include <vector>

namespace vexa::crypto::server {

bool MatchMask(std::string_view name, std::string_view mask);
// "folder/*.xml" -> the matching regular files (or folders) of the folder,
// sorted; a mask without wildcards names one entry.
std::vector<std::string> MatchingEntries(const std::string& pathMask, bool folders);

void CopyOneFile(const std::string& src, const std::string& dest);
void CopyTree(const std::string& src, const std::string& dest);

// Extracts the entries whose names match `mask` into `destDir`; gives their
// names. Entries that would land outside `destDir` are refused.
std::vector<std::string> ExtractZip(const std::string& zipPath, std::string_view mask, const std::string& destDir);
// Packs the files of `srcDir` (and its subfolders) whose names match `mask`
// into a new archive; gives the number of files.
int CompressToZip(const std::string& srcDir, std::string_view mask, const std::string& zipPath);

}  // namespace vexa::crypto::server
