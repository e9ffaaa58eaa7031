#include "base/program_files.h"

#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa {

namespace program_files_dirs {
// base/program_files_dirs.cpp.in
extern const char* const kExecutableDirs[];
extern const char kPrivateDir[];
extern const char kDataDir[];
extern const char kSourceDir[];
}  // namespace program_files_dirs

namespace {

namespace dirs = program_files_dirs;

std::string WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// PREFIX/ when `folder` is PREFIX/`dir` for one of the install folders of
// executables, else "".
std::string PrefixOf(const std::string& folder) {
  for (const char* const* dir = dirs::kExecutableDirs; *dir; ++dir) {
    const std::string tail = "/" + WithoutTrailingSlashes(*dir);
    if (tail.size() < 2 || tail[1] == '/') continue;  // an absolute install folder names no prefix
    if (folder.size() >= tail.size() && folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0) {
      return folder.substr(0, folder.size() - tail.size()) + "/";
    }
  }
  return {};
}

}  // namespace

const std::string& TProgramLayout::Folder(TProgramFiles what) const {
  switch (what) {
    case TProgramFiles::Data: return data;
    case TProgramFiles::Demo: return demo;
    case TProgramFiles::Modules: return modules;
    case TProgramFiles::Helpers: return helpers;
  }
  return data;
}

TProgramLayout ProgramLayoutFor(std::string_view exeFolder, std::string_view sourceDir) {
  const std::string folder = WithoutTrailingSlashes(exeFolder);
  TProgramLayout layout;
  const std::string prefix = PrefixOf(folder);
  if (!prefix.empty()) {
    const std::string data = IncludeTrailingSlash(prefix + dirs::kDataDir);
    const std::string priv = IncludeTrailingSlash(prefix + dirs::kPrivateDir);
    if (DirectoryExists(data) || DirectoryExists(priv)) {
      layout.installed = true;
      layout.prefix = prefix;
      layout.data = data;
      layout.demo = data + "examples/";
      layout.modules = layout.helpers = priv;
      return layout;
    }
  }
  const std::string beside = folder.empty() ? std::string("./") : IncludeTrailingSlash(folder);
  layout.data = layout.modules = layout.helpers = beside;
  layout.demo = IncludeTrailingSlash(WithoutTrailingSlashes(sourceDir)) + "examples/";
  return layout;
}

const TProgramLayout& ProgramLayout() {
  static const TProgramLayout layout = ProgramLayoutFor(ProgramFolder(), dirs::kSourceDir);
  return layout;
}

const std::string& ProgramFilesFolder(TProgramFiles what) { return ProgramLayout().Folder(what); }

}  // namespace vexa
