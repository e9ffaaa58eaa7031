#pragma once
// Opening local files the way every reader of the program does: a file that
// another process holds locked is waited for, not failed on.
//
// A reader takes a shared advisory lock (flock) on the file, a writer in
// place an exclusive one. When the lock is taken by someone else the open is
// retried after a random pause of 0 to 49 ms, without limit, as the program
// has always done with files held by a colleague's copy of it. Any other
// failure gives up at once.

#include <memory>
#include <string>

#include "base/stream.h"

namespace vexa {

// FileMode::Read takes a shared lock, ReadWrite an exclusive one. Create is
// refused (nullptr): it would cut the file before the lock is had.
// Returns nullptr when the file cannot be opened (missing, no access, a
// folder); the lock is released when the stream is destroyed.
std::unique_ptr<TFileStream> OpenLocalFileLocked(const std::string& path, FileMode mode);

// A plain read of a local file that is only looked for (templates, files in
// places): nullptr when it is missing, a folder or cannot be opened.
std::unique_ptr<TFileStream> OpenExistingLocalFile(const std::string& path);

}  // namespace vexa
