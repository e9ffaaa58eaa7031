#pragma once
// Where data files and templates come from and where data files go. Local
// paths are read directly; addresses with "://" go through the address layer.

#include <memory>
#include <string>

#include "base/stream.h"
#include "base/work_folders.h"

namespace vexa {

// A stream for reading a data file, or nullptr when it does not exist or a
// local file cannot be opened (loading is silent about that). A "://"
// address is read whole here, so that a failing exchange with a server
// raises its error instead of passing for a short file.
std::unique_ptr<TStream> OpenDataReadStream(const std::string& path);

// Writes a complete data file through the address layer: a local file goes
// through the locked file stream, which moves the new file over the old one
// only when everything was written. Raises EStreamError with the reason when
// the target cannot be opened or written; the old file then stays as it was.
void WriteDataText(const std::string& path, const std::string& text);

// A template for transfer: with an empty place, `fileName` itself (a local
// path or a "://" address). Otherwise the place, taken relative to the
// program's data folder (base/program_files.h) when it is relative and
// names nothing that exists, is a zip archive holding `fileName` when it is
// a file, else a folder holding it. nullptr when the template cannot be
// found or opened.
std::unique_ptr<TStream> OpenTemplateStream(const std::string& place, const std::string& fileName);


}  // namespace vexa
