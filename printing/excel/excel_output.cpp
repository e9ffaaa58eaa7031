/*
 * Implements the replace-safely target for exports. The constructor creates an empty, uniquely
 * named temporary file beside the target, and writers fill it through TempPath(). Commit() fsyncs
 * that file, renames it over the target, marks the target committed and syncs the parent folder.
 * Until the target is committed, the destructor deletes the temporary file.
 */
#include "printing/excel/excel_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fs_util.h"
#include "base/work_folders.h"
#include "printing/excel/excel_book.h"

namespace vexa {
namespace {

std::string SystemError(int err) { return std::strerror(err); }

}  // namespace

TExcelTarget::TExcelTarget(const std::string& path) : path_(path) {
  if (path.empty()) throw EExcelError("Не указано имя файла для экспорта в Excel");
  if (DirectoryExists(path)) throw EExcelError(WriteError("на этом месте папка"));
  // The temporary name starts with "." so that a file manager showing the
  // folder does not offer a half-written workbook to open.
  const std::string folder = ExtractFilePath(path);
  const std::string stem = "." + ExtractFileName(path) + ".";
  // Up to 100 names are tried. Because of O_EXCL, a name that already exists fails with EEXIST and
  // the loop takes the next counter value.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + stem + std::to_string(::getpid()) + "-" + std::to_string(NextTempCounter()) + ".tmp";
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp_ = std::move(candidate);
      return;
    }
    // Any error other than an existing name, such as a missing folder or a denied write, ends the
    // search at once.
    if (errno != EEXIST) throw EExcelError(WriteError(SystemError(errno)));
  }
  throw EExcelError(WriteError("нет свободного имени для временного файла"));
}

TExcelTarget::~TExcelTarget() {
  // After a commit the temporary name has been renamed away, so nothing is unlinked.
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

std::string TExcelTarget::WriteError(const std::string& detail) const {
  return "Не удалось записать файл " + path_ + ": " + detail;
}

void TExcelTarget::Commit() {
  int fd = ::open(temp_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw EExcelError(WriteError(SystemError(errno)));
  const bool synced = ::fsync(fd) == 0;
  // errno is saved before close(), which may overwrite it.
  const int syncErr = errno;
  ::close(fd);
  if (!synced) throw EExcelError(WriteError(SystemError(syncErr)));
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw EExcelError(WriteError(SystemError(errno)));
  // This is set before the folder sync, so the destructor no longer tries to unlink a temporary
  // name the rename already consumed.
  committed_ = true;
  SyncParentDirectory(path_);
}

}  // namespace vexa
