/*
 * Gives tests fresh folders and whole-file reads and writes, and turns failures into
 * std::runtime_error, except where a missing file is an expected answer.
 */
#include "base/testing/test_files.h"

#include <stdexcept>

#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa::testing {

std::string FreshFolder(const std::string& name) {
  std::string folder = TempFolder() + "tests/" + name;
  // Removing what an earlier run left makes the folder empty before MakeDirs recreates it.
  if (DirectoryExists(folder)) DeleteTree(folder);
  if (!MakeDirs(folder)) throw std::runtime_error("cannot create " + folder);
  return folder;
}

std::string ReadFile(const std::string& path) {
  std::string content;
  if (!ReadWholeFile(path, content)) throw std::runtime_error("cannot read " + path);
  return content;
}

std::string ReadFileIfAny(const std::string& path) {
  std::string content;
  // On failure a new empty string is returned, never whatever ReadWholeFile may have put into
  // `content`.
  return ReadWholeFile(path, content) ? content : std::string();
}

void WriteFile(const std::string& path, const std::string& content) {
  // The result of MakeDirs is ignored here; a folder that could not be made shows up as a failed
  // write.
  MakeDirs(ExtractFilePath(path));
  if (!WriteFileSafely(path, content)) throw std::runtime_error("cannot write " + path);
}

}  // namespace vexa::testing
