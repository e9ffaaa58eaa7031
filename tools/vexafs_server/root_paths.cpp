/*
 * Turns client paths into local paths under one root folder and checks that local paths stay
 * inside it once symbolic links are followed. The constructor resolves the root once and strips
 * any trailing slash. Map works on the text alone and refuses "..", while Inside looks at the disk
 * and resolves what exists. ClientName turns a local path back into the root-relative name.
 */
#include "tools/vexafs_server/root_paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <stdexcept>

#include "base/fs_util.h"

namespace vexa::vexafs {
namespace {

std::string Resolve(const std::string& path) {
  char buf[PATH_MAX];
  // realpath follows every link and fails for a missing path; that failure is reported as "".
  if (!::realpath(path.c_str(), buf)) return "";
  return buf;
}

}  // namespace

RootPaths::RootPaths(const std::string& root) {
  root_ = Resolve(root);
  if (root_.empty() || !DirectoryExists(root_)) throw std::runtime_error("the root folder " + root + " does not exist");
  if (root_ != "/" && root_.back() == '/') root_.pop_back();
}

bool RootPaths::Map(std::string_view clientPath, std::string& local) const {
  if (clientPath.find('\0') != std::string_view::npos) return false;
  std::string rel;
  size_t pos = 0;
  // `<=` also handles the element after the last separator. For example, "a//b\\c" gives "/a/b/c",
  // and empty and "." elements are dropped.
  while (pos <= clientPath.size()) {
    size_t slash = clientPath.find_first_of("/\\", pos);
    if (slash == std::string_view::npos) slash = clientPath.size();
    std::string_view element = clientPath.substr(pos, slash - pos);
    pos = slash + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") return false;
    rel += "/";
    rel += element;
  }
  // With root "/srv", "a/b" maps to "/srv/a/b" and "" maps to "/srv"; with root "/", they map to
  // "/a/b" and "/".
  local = (root_ == "/" ? "" : root_) + (rel.empty() ? (root_ == "/" ? "/" : "") : rel);
  return true;
}

bool RootPaths::Inside(const std::string& local) const {
  std::string probe = local;
  struct stat st{};
  // The loop climbs to the deepest part that exists. lstat does not follow a final link, so a
  // dangling link counts as existing, but realpath then fails and the path is refused.
  while (::lstat(probe.c_str(), &st) != 0) {
    size_t slash = probe.find_last_of('/');
    // Reaching the top with nothing existing refuses the path.
    if (slash == std::string::npos || slash == 0) return false;
    probe.erase(slash);
  }
  std::string real = Resolve(probe);
  if (real.empty()) return false;
  if (root_ == "/") return true;
  // Comparing against root_ + "/" keeps a sibling such as "/srv2" from passing as inside "/srv".
  return real == root_ || real.compare(0, root_.size() + 1, root_ + "/") == 0;
}

std::string RootPaths::ClientName(const std::string& local) const {
  if (local.compare(0, root_.size(), root_) != 0) return local;
  // The root itself gives "", because the loop below strips leading slashes from the rest.
  std::string rest = local.substr(root_.size());
  while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  return rest;
}

}  // namespace vexa::vexafs
