#pragma once
// Helpers shared by the data module's tests.

#include <string>

#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa::testing_util {

// A fresh, empty folder for one test.
inline std::string FreshFolder(const std::string& name) {
  std::string dir = TempFolder() + "data-test-" + name;
  DeleteTree(dir);
  MakeDirs(dir);
  return dir + "/";
}

inline std::string Slurp(const std::string& path) {
  std::string content;
  ReadWholeFile(path, content);
  return content;
}

inline std::string Fixture(const std::string& name) { return std::string(VEXA_TESTDATA_DIR) + "/data/" + name; }

}  // namespace vexa::testing_util
