#pragma once
// Where data files come from and go to. Local paths are read directly;
// addresses with "://" go through the address layer. Saving writes a new file
// beside the target and puts it in place only when everything was written, so
// a failed save leaves the old file as it was.

#include <memory>
#include <string>

#include "base/stream.h"

namespace vexa {

// A stream for reading a data file, or nullptr when a local file cannot be
// opened (loading is silent about that). Errors of "://" addresses propagate.
std::unique_ptr<TStream> OpenDataReadStream(const std::string& path);

// The output of one save. Write to Stream(), then Commit() to put the file in
// place (raises when that fails). Destroying the target without Commit()
// discards what was written and leaves the old file.
class TDataSaveTarget {
 public:
  virtual ~TDataSaveTarget() = default;
  virtual TStream& Stream() = 0;
  virtual void Commit() = 0;
};

// Raises EStreamError with the user's message when the target cannot be
// opened for writing.
std::unique_ptr<TDataSaveTarget> OpenDataSaveTarget(const std::string& path);

// A template for transfer: with an empty place, `fileName` itself (a local
// path or a "://" address). Otherwise the place, taken relative to the
// program's folder when it names nothing that exists, is a zip archive
// holding `fileName` when it is a file, else a folder holding it. nullptr
// when the template cannot be found or opened.
std::unique_ptr<TStream> OpenTemplateStream(const std::string& place, const std::string& fileName);

// The folder of the running program, with a trailing "/".
std::string ProgramFolder();

}  // namespace vexa
