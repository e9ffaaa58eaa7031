#include "services/local_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/fs_util.h"
#include "base/utf8.h"

namespace vexa {
namespace {

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Greedy matching with one point to come back to: the last "*" seen and
// the name position it has taken so far. A later "*" makes the earlier one
// irrelevant (whatever the earlier one could absorb, the later one can too),
// so one point is enough and the work stays bounded by name x pattern.
bool MatchFrom(std::string_view name, std::string_view pat) {
  size_t n = 0, p = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      while (p < pat.size() && pat[p] == '*') ++p;
      starP = p;
      starN = n;
      continue;
    }
    if (p < pat.size()) {
      size_t nextN = n, nextP = p;
      char32_t nc = Utf8Next(name, nextN);
      bool same = true;  // "?" takes any one character
      if (pat[p] == '?') {
        ++nextP;
      } else {
        same = LowerChar(nc) == LowerChar(Utf8Next(pat, nextP));
      }
      if (same) {
        n = nextN;
        p = nextP;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    // The last "*" takes one more character of the name.
    Utf8Next(name, starN);
    n = starN;
    p = starP;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

struct Entry {
  std::string name;
  bool folder;
};

std::vector<Entry> ReadFolder(const std::string& folder) {
  std::vector<Entry> out;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return out;
  std::string prefix = folder.empty() ? "" : IncludeTrailingSlash(folder);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back({name, DirectoryExists(prefix + name)});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    int c = CompareText(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return out;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IncludeTrailingSlash(folder) + name;
}

// Every existing folder matched by the folder mask, element by element.
std::vector<std::string> ExpandFolders(const std::string& folderMask) {
  std::vector<std::string> current{folderMask[0] == '/' ? "/" : ""};
  size_t pos = 0;
  while (pos <= folderMask.size()) {
    size_t slash = folderMask.find('/', pos);
    if (slash == std::string::npos) slash = folderMask.size();
    std::string element = folderMask.substr(pos, slash - pos);
    pos = slash + 1;
    if (element.empty() || element == ".") continue;
    std::vector<std::string> next;
    for (const std::string& folder : current) {
      if (element == "..") {
        next.push_back(Join(folder, element));
        continue;
      }
      if (!HasWildcards(element) && DirectoryExists(Join(folder, element))) {
        next.push_back(Join(folder, element));
        continue;
      }
      for (const Entry& e : ReadFolder(folder)) {
        if (e.folder && MatchesMask(e.name, element)) next.push_back(Join(folder, e.name));
      }
    }
    current.swap(next);
    if (current.empty()) break;
  }
  return current;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view pattern) {
  if (MatchFrom(name, pattern)) return true;
  // "name.*" also matches "name" without any extension, as it always has.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return MatchFrom(name, pattern.substr(0, pattern.size() - 2));
  }
  return false;
}

std::vector<std::string> ListLocal(std::string_view rawMask, ListKind kind) {
  std::string mask(rawMask);
  std::replace(mask.begin(), mask.end(), '\\', '/');
  std::vector<std::string> result;
  if (mask.empty()) return result;
  size_t slash = mask.rfind('/');
  std::string folderPart = slash == std::string::npos ? "" : mask.substr(0, slash);
  std::string last = slash == std::string::npos ? mask : mask.substr(slash + 1);
  if (last.empty()) return result;
  std::vector<std::string> folders = folderPart.empty() ? std::vector<std::string>{"/"} : ExpandFolders(folderPart);

  std::set<std::string> seen;
  const bool wantFolders = kind == ListKind::Folders;
  for (const std::string& folder : folders) {
    auto add = [&](const std::string& name) {
      std::string path = Join(folder, name);
      if (seen.insert(path).second) result.push_back(path);
    };
    if (!HasWildcards(last)) {
      // A plain name: the entry itself, or its case-insensitive namesakes.
      std::string exact = Join(folder, last);
      struct stat st{};
      if (::stat(exact.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) == wantFolders) add(last);
        continue;
      }
    }
    for (const Entry& e : ReadFolder(folder)) {
      if (e.folder == wantFolders && MatchesMask(e.name, last)) add(e.name);
    }
  }
  return result;
}

}  // namespace vexa
