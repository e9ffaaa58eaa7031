// Requests to the remote file server below its HTTP layer: command, path,
// zipped flag and body in, answer out, with anonymous write rights over a
// root that holds links leading out of it. Beside the root lie a sentinel
// file and a folder the links point to; after every input nothing outside
// the root may have changed.
//
// Input: the command, a line feed, the path, a line feed, "1" for zipped
// (anything else for not), a line feed, then the body.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/fs_util.h"
#include "fuzz/fuzz_scratch.h"
#include "services/local_listing.h"
#include "tools/vexafs_server/vexafs_service.h"

namespace {

using namespace vexa;
using namespace vexa::vexafs;

struct Place {
  std::string base, root;
};

// What is outside the root: every entry below `base` but the root's own,
// with its kind, size, time and (for files) content.
std::map<std::string, std::string> Outside(const Place& p) {
  std::map<std::string, std::string> seen;
  std::vector<std::string> folders{p.base};
  while (!folders.empty()) {
    std::string folder = folders.back();
    folders.pop_back();
    for (ListKind kind : {ListKind::Files, ListKind::Folders}) {
      for (const std::string& path : ListLocal(folder + "/*", kind)) {
        if (path == p.root) continue;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string content;
        if (S_ISREG(st.st_mode)) ReadWholeFile(path, content);
        seen[path] = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ":" +
                     std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" + content;
        if (S_ISDIR(st.st_mode)) folders.push_back(path);
      }
    }
  }
  return seen;
}

void MakeRoot(const Place& p) {
  DeleteTree(p.root);
  MakeDirs(p.root + "/sub");
  WriteFileSafely(p.root + "/sub/a.xml", "<?xml version=\"1.0\"?><a/>");
  if (::symlink("../outside", (p.root + "/link").c_str()) != 0 || ::symlink("..", (p.root + "/up").c_str()) != 0) {
    __builtin_trap();
  }
}

Place Setup() {
  Place p;
  p.base = vexa::fuzzing::Scratch().File("vexafs");
  MakeDirs(p.base);
  p.root = p.base + "/root";
  WriteFileSafely(p.base + "/sentinel", "sentinel");
  WriteFileSafely(p.base + "/outside/secret.txt", "secret");
  MakeRoot(p);
  return p;
}

std::string Line(std::string_view& in) {
  size_t end = in.find('\n');
  std::string line(in.substr(0, end));
  in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Place place = Setup();
  static const std::map<std::string, std::string> before = Outside(place);
  static const Service service(RootPaths(place.root), Accounts(), Rights::Write);

  std::string_view in(reinterpret_cast<const char*>(data), size);
  Request request;
  request.command = Line(in);
  request.path = Line(in);
  request.zipped = Line(in) == "1";
  request.peer = "fuzz";
  try {
    Answer answer = service.Handle(request, std::make_unique<TStringStream>(std::string(in)));
    if (answer.content) answer.content->ReadAll();
  } catch (const std::exception&) {
    // The HTTP side answers 500; what matters is where the request wrote.
  }
  if (Outside(place) != before) __builtin_trap();
  MakeRoot(place);
  return 0;
}
