#pragma once
// Keeping every path of the remote file server inside its root folder.
// Client paths are relative to the root; "\" counts as "/"; a ".." element
// or a NUL byte refuses the path. Whatever exists is also resolved through
// its symbolic links, and a path that then lands outside the root is
// refused, so a link planted inside the root cannot lead out of it.

#include <string>
#include <string_view>

namespace vexa::vexafs {

class RootPaths {
 public:
  // Throws std::runtime_error when `root` is not an existing folder.
  explicit RootPaths(const std::string& root);

  const std::string& Root() const { return root_; }

  // The local path for a client path; false when the path tries to leave
  // the root by its elements. The result may not exist yet.
  bool Map(std::string_view clientPath, std::string& local) const;
  // True when `local` (or, when it does not exist, its deepest existing
  // folder) resolves to the root or a place below it.
  bool Inside(const std::string& local) const;
  // The client's name for a local path below the root ("reports/a.xml").
  std::string ClientName(const std::string& local) const;

 private:
  std::string root_;  // resolved, without a trailing "/"
};

}  // namespace vexa::vexafs
