#pragma once
// Safe replacement of a local file. A stream created for writing goes to a
// temporary file beside the target, named target + "." + sequence + "." +
// tick count (report.xml.12.4523187; the sequence is NextTempCounter()); the target keeps its old content until
// the stream is finished. Finishing flushes the temporary file to the disk,
// removes an empty folder standing under the target's name (a folder that
// holds anything makes the write fail: it is never deleted to make room),
// renames the file over
// the target and syncs the folder, so a crash at any moment leaves either the
// old or the new file, never half of one.
//
// When the rename fails, a background thread retries it every 100 ms for
// about a minute and then deletes the temporary file (the old target stays).
// That thread owns nothing but the two names handed to it.
//
// A stream whose writing failed (a full disk, say) is never moved into place:
// its temporary file is deleted and the target stays as it was.
//
// Used by one thread at a time.

#include <memory>
#include <string>

#include "base/stream.h"

namespace vexa {

class TLockedFileStream : public TStream {
 public:
  enum class Mode {
    Create,  // write under a temporary name, move over the target when finished
    Read     // read the file itself (the locking open of local files)
  };

  // Throws EStreamError when the file cannot be created or opened. Mode::Read
  // waits while another process holds the file locked for writing (see
  // OpenLocalFileLocked).
  TLockedFileStream(const std::string& fileName, Mode mode);
  ~TLockedFileStream() override;  // finishes; a failure is dropped
  TLockedFileStream(const TLockedFileStream&) = delete;
  TLockedFileStream& operator=(const TLockedFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  // Moves the written file into place (see above). Throws EStreamError when
  // the file could not be written completely; a rename left to the
  // background thread is not a failure.
  void Finish() override;

  // Gives the write up: the temporary file is deleted and the target stays
  // as it was. For writers that learn midway that the data are incomplete.
  void Abandon();

  const std::string& FileName() const { return target_; }
  // The file actually opened (the target itself in Mode::Read).
  const std::string& TempName() const { return temp_; }

 private:
  std::string target_;
  std::string temp_;
  std::unique_ptr<TFileStream> file_;
  bool failed_ = false;
  bool finished_ = false;
};

// Waits until every background move started so far has ended (for orderly
// shutdown and tests).
void WaitForPendingMoves();

}  // namespace vexa
