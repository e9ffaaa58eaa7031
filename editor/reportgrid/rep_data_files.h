#pragma once
// Data files of the report grid on disk: opening them for reading with the
// locking open of the address layer, and replacing them safely when saving.
// Used on the user-interface thread.

#include <functional>
#include <string>

#include "base/stream.h"

namespace vexa {

// Reads a local data file: nothing happens when it does not exist or cannot
// be opened (the open waits while another writer holds the file). Errors of
// `read` itself (a malformed file) propagate.
void LoadRepDataFile(const std::string& path, const std::function<void(TStream&)>& read);

// Replaces a local data file with what `build` returns, handing it the
// current content (null when there is none). An empty folder standing under
// the file's name is removed first. The new content goes to a temporary file
// beside the target that replaces it only when completely written: a failed
// save (an open or write error, an exception of `build`) leaves the old file
// intact and propagates the error.
void SaveRepDataFile(const std::string& path, const std::function<std::string(TStream* existing)>& build);

}  // namespace vexa
