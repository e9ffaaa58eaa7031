#pragma once
// What a data file was when a window read or wrote it: enough to tell
// whether someone else has changed it since, so that a window never writes
// its older view over newer data.
//
// Content decides (existence, size and an MD5 digest of the bytes); the
// modification time only spares reading a local file again when neither it
// nor the size moved. Used on the user-interface thread.

#include <cstdint>
#include <optional>
#include <string>

namespace vexa {

struct TDataFileIdentity {
  bool exists = false;
  uint64_t size = 0;
  int64_t mtimeNs = 0;   // local files; 0 when not known
  std::string digest;    // MD5 of the bytes, lower-case hex

  // The identity of content held in memory (what a server sent, what was
  // written); no content: a missing file.
  static TDataFileIdentity OfContent(const std::optional<std::string>& bytes);
  // The identity of a local file now (a missing or unreadable file: missing).
  static TDataFileIdentity OfLocalFile(const std::string& path);

  // Same content (both missing, or the same size and digest).
  bool SameContent(const TDataFileIdentity& other) const;
};

// Whether the local file at `path` holds other content than `known`; reads
// the file only when its size or time moved.
bool LocalFileChanged(const std::string& path, const TDataFileIdentity& known);

}  // namespace vexa
