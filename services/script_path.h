#pragma once
// Paths as scripts write them: pages written for the old platform use "\"
// as the separator; local paths here use "/".

#include <algorithm>
#include <string>

namespace vexa {

inline std::string LocalPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace vexa
