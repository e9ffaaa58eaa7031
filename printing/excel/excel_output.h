#pragma once
// The file an export writes, replaced safely: the writer fills a temporary
// file in the target's folder; Commit() flushes it to the disk, renames it
// over the target and syncs the folder. Until then the target is untouched,
// and a writer that fails (or throws) leaves no file behind: the destructor
// removes the temporary file.

#include <string>

namespace vexa {

class TExcelTarget {
 public:
  // Creates the temporary file. Throws EExcelError ("Не удалось создать
  // файл ...") when the target's folder does not exist or cannot be written.
  explicit TExcelTarget(const std::string& path);
  ~TExcelTarget();
  TExcelTarget(const TExcelTarget&) = delete;
  TExcelTarget& operator=(const TExcelTarget&) = delete;

  // Where the writer writes (the temporary file, created empty).
  const std::string& TempPath() const { return temp_; }
  // Flushes the temporary file, renames it over the target and syncs the
  // folder. Throws EExcelError when any step fails; the target then keeps
  // its old content.
  void Commit();
  // The message of a failed write of this target.
  std::string WriteError(const std::string& detail) const;

 private:
  std::string path_;
  std::string temp_;
  bool committed_ = false;
};

}  // namespace vexa
