#pragma once
// The versions list of the update checker and version comparison.
//
//   <history>
//     <version id="2.5" sha256="...optional hex digest of the download...">
//       <date>01.02.2026</date>
//       <features>what changed</features> ...
//     </version>
//   </history>

#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct TVersionEntry {
  std::string id;
  std::string date;
  std::string sha256;  // lower-case hex, empty when the list gives none
  std::vector<std::string> features;
};

// Throws std::runtime_error when the text is not a well-formed versions list.
std::vector<TVersionEntry> ParseVersionList(std::string_view xml);

// Compares the first two "."-separated numbers (a missing version is "0.0";
// a part that is not a number counts as 0): negative, zero or positive.
int CompareVersions(std::string_view a, std::string_view b);

// The entries newer than `current`, in list order.
std::vector<TVersionEntry> NewerVersions(const std::vector<TVersionEntry>& list, std::string_view current);

// The download's file name: folder + "/" + local name without extension +
// "_" + version with "." and " " made "_" + "." + extension.
std::string DownloadFileName(const std::string& folder, const std::string& localFileName,
                             const std::string& version, const std::string& extension);

// The download address: when the lower-case address holds ".exe", all from
// there on becomes "." + extension.
std::string DownloadAddress(const std::string& downloadUrl, const std::string& extension);

// True for an address over plain http, where anyone on the way can change
// what arrives: such a download goes on only when the list gives its digest.
bool DownloadNeedsDigest(std::string_view address);

}  // namespace vexa
