/*
 * Loads and saves report-grid data files through locked file streams, handing the stream to a
 * caller's reader or to a builder that gets the current content and returns its replacement.
 */
#include "editor/reportgrid/rep_data_files.h"

#include <unistd.h>

#include <memory>

#include "base/fs_util.h"
#include "services/locked_file_stream.h"

namespace vexa {

void LoadRepDataFile(const std::string& path, const std::function<void(TStream&)>& read) {
  if (!FileExists(path)) return;
  std::unique_ptr<TLockedFileStream> in;
  try {
    in = std::make_unique<TLockedFileStream>(path, TLockedFileStream::Mode::Read);
  } catch (const EStreamError&) {
    return;  // a file that cannot be opened reads as nothing
  }
  read(*in);
}

void SaveRepDataFile(const std::string& path, const std::function<std::string(TStream* existing)>& build) {
  if (DirectoryExists(path)) ::rmdir(path.c_str());  // only an empty folder goes; failure ignored
  std::string content;
  if (FileExists(path)) {
    TLockedFileStream existing(path, TLockedFileStream::Mode::Read);
    // The existing stream stays open while build runs and closes at the end of this block, before
    // the output is created.
    content = build(&existing);
  } else {
    content = build(nullptr);
  }
  TLockedFileStream out(path, TLockedFileStream::Mode::Create);
  out.WriteString(content);
  out.Finish();
}

}  // namespace vexa
