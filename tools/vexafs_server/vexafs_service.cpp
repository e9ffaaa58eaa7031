/*
 * Answers the remote file protocol's commands against one root folder. Handle runs Admit and then
 * Perform. Admit rejects unknown commands, checks the login against the accounts and the lock-out
 * guard, and requires write rights for put, delete and copydir. Perform decodes the client path,
 * maps it below the root with RootPaths and hands it to one private method per command. Those
 * methods check again that each path they touch stays inside the root, and answer refusals through
 * Refused. Quota room is recounted from the disk on each write, and the login guard is the only
 * state that changes between calls.
 */
#include "tools/vexafs_server/vexafs_service.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/utf8.h"
#include "base/xml_writer.h"
#include "services/file_info.h"
#include "services/gzip_streams.h"
#include "services/listing_xml.h"
#include "services/local_files.h"
#include "services/local_listing.h"
#include "services/locked_file_stream.h"

namespace vexa::vexafs {
namespace {

const char kDenied[] = "ERROR: access denied";
const char kLockedOut[] = "ERROR: too many failed logins; try again later";
const char kOverQuota[] = "ERROR: quota exceeded";

// Builds a plain answer. The status defaults to success, and there is no content stream, so only
// `body` is sent.
Answer Text(std::string body, int status = 200) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// The answer to get is the file: a refusal's text would pass for it with a
// client that does not look at the status.
Answer Refused(const std::string& command, int status = 403, const char* reason = kDenied) {
  // For get the body stays empty and only the status tells the refusal apart. For the other
  // commands the reason is sent, which defaults to "ERROR: access denied" with 403.
  return Text(command == "get" ? "" : reason, status);
}

// It is not derived from std::exception, so Put can catch it ahead of its general handler and
// answer 507 instead of 500.
struct QuotaExceeded {};

// Copies everything, or throws QuotaExceeded once more than `room` bytes
// came (room -1: no limit).
void CopyWithin(TStream& from, TStream& to, int64_t room) {
  // The size is checked before each chunk is written, so the target never receives bytes beyond
  // `room`. For example, with room 100 and two 64 KiB chunks, the first read already brings the
  // total to 65536, and it throws before anything is written.
  char buf[65536];
  int64_t total = 0;
  while (size_t n = from.Read(buf, sizeof buf)) {
    total += static_cast<int64_t>(n);
    if (room >= 0 && total > room) throw QuotaExceeded{};
    to.Write(buf, n);
  }
}

// The bytes of the files below `folder`; links are not followed.
int64_t BytesBelow(const std::string& folder) {
  // Uses lstat, so a link is neither followed nor counted. An unreadable folder counts as 0.
  int64_t total = 0;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string child = folder + "/" + e->d_name;
    struct stat st{};
    if (::lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) total += BytesBelow(child);
    if (S_ISREG(st.st_mode)) total += st.st_size;
  }
  ::closedir(d);
  return total;
}

int64_t FileBytes(const std::string& path) {
  struct stat st{};
  // Gives 0 for a missing path, a folder or a link, so a put over such a path is credited with
  // nothing replaced.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

bool IsLink(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool NeedsWrite(const std::string& command) {
  // Only these three commands need the Write right. Every other known command is served with read
  // rights.
  return command == "put" || command == "delete" || command == "copydir";
}

}  // namespace

std::string DecodeClientText(const std::string& raw) {
  // Bytes that are already valid UTF-8 pass through unchanged. Anything else is taken as
  // windows-1251 and converted, so a client sending cp1251 names still reaches the same UTF-8 file
  // names.
  return IsValidUtf8(raw) ? raw : Cp1251ToUtf8(raw);
}

Service::Service(RootPaths root, Accounts accounts, Rights anonymous)
    : root_(std::move(root)), accounts_(std::move(accounts)), anonymous_(anonymous) {}

Answer Service::Handle(const Request& request, TStreamPtr body) const {
  if (std::optional<Answer> refusal = Admit(request)) return std::move(*refusal);
  return Perform(request, std::move(body));
}

std::optional<Answer> Service::Admit(const Request& request) const {
  static const char* const kCommands[] = {"get", "put", "files", "folders", "delete",
                                          "age", "merge", "copydir", "size", "md5"};
  bool known = false;
  for (const char* c : kCommands) known = known || request.command == c;
  // The command is checked before any login work, so a request with a made-up command never counts
  // as a failed login.
  if (!known) return Text("ERROR: unknown command", 400);

  Rights rights = anonymous_;
  // With no login the anonymous rights apply and the guard is not consulted at all.
  if (!request.login.empty()) {
    // A locked pair is refused with 429 before its password is checked, so guessing during the
    // lock-out learns nothing.
    if (guard_.Locked(request.peer, request.login)) return Refused(request.command, 429, kLockedOut);
    rights = accounts_.Check(request.login, request.password);
    if (rights == Rights::None) {
      guard_.Failed(request.peer, request.login);
    } else {
      guard_.Succeeded(request.peer, request.login);
    }
  }
  // This covers a wrong password, an unknown login and anonymous access where anonymous has no
  // rights. A reader asking for a write command gets the same 403.
  if (rights == Rights::None || (NeedsWrite(request.command) && rights != Rights::Write)) {
    return Refused(request.command);
  }
  return std::nullopt;
}

int64_t Service::Room(int64_t replaced) const {
  if (quota_ < 0) return -1;
  // Subtracts the replaced file's bytes from the disk total before comparing. For example, with
  // quota 1000, 900 bytes below the root and a 100-byte file being replaced, the room is 1000 -
  // 800 = 200. A result below zero is clamped to 0.
  return std::max<int64_t>(0, quota_ - (BytesBelow(root_.Root()) - replaced));
}

Answer Service::Perform(const Request& request, TStreamPtr body) const {
  std::string path = DecodeClientText(request.path);
  // copydir carries two paths in one string, so it maps them itself instead of going through the
  // single Map below.
  if (request.command == "copydir") return CopyDir(path);

  std::string local;
  if (!root_.Map(path, local)) return Refused(request.command);
  const std::string& c = request.command;
  if (c == "get") return Get(local, request.zipped);
  if (c == "put") return Put(local, request.zipped, std::move(body));
  if (c == "files" || c == "folders") return List(local, c == "folders");
  if (c == "merge") return Merge(local);
  if (c == "delete") return Delete(local);
  if (c == "age") return Age(local);
  if (c == "size") return Size(local);
  return Md5(local);
}

Answer Service::Get(const std::string& local, bool zipped) const {
  if (!root_.Inside(local)) return Refused("get");
  // The existence check comes first, so a missing path answers 404 without trying to open it.
  auto file = FileExists(local) ? OpenLocalFileLocked(local, FileMode::Read) : nullptr;
  if (!file) return Text("", 404);
  Answer a;
  // The compressed length is not known ahead, so a zipped answer reports -1.
  a.size = zipped ? -1 : file->Size();
  a.gzip = zipped;
  a.content = std::move(file);
  return a;
}

Answer Service::Put(const std::string& local, bool zipped, TStreamPtr body) const {
  std::string folder = ExtractFilePath(local);
  // Refuses a put that would replace the root itself, and one whose folder leaves the root.
  if (local == root_.Root() || !root_.Inside(local) || !root_.Inside(folder)) return Refused("put");
  // Inside is checked again once the folders exist on disk, before anything is written into them.
  if (!MakeDirs(folder) || !root_.Inside(folder)) return Text("ERROR: cannot create the folder", 500);
  // The old file's bytes count as freed, so overwriting a file with one of the same size fits even
  // when the quota is full.
  int64_t room = Room(FileBytes(local));
  try {
    TLockedFileStream target(local, TLockedFileStream::Mode::Create);
    try {
      // Unpacking happens while copying, so a body that fails to unpack throws inside the guarded
      // block.
      if (zipped) body = std::make_unique<TUngzippedStream>(std::move(body));
      CopyWithin(*body, target, room);
    } catch (...) {
      // Nothing half-received may replace the file.
      target.Abandon();
      throw;
    }
    // Reached only after the whole body was copied within the room. Any throw before this point
    // abandons the target instead.
    target.Finish();
  } catch (const QuotaExceeded&) {
    return Text(kOverQuota, 507);
  } catch (const std::exception&) {
    // The reason names the temporary file's place on this machine.
    return Text("ERROR: cannot store " + root_.ClientName(local), 500);
  }
  return Text("OK");
}

Answer Service::List(const std::string& local, bool folders) const {
  std::vector<std::string> names;
  for (const std::string& p : ListLocal(local, folders ? ListKind::Folders : ListKind::Files)) {
    // Drops the root itself and any match that resolves outside it, then reports the rest by their
    // client names.
    if (p != root_.Root() && root_.Inside(p)) names.push_back(root_.ClientName(p));
  }
  return Text(EncodeXmlCp1251(ListingXml(folders ? "folders" : "files", folders ? "folder" : "file", names)));
}

Answer Service::Merge(const std::string& local) const {
  std::vector<std::string> documents;
  for (const std::string& p : ListLocal(local, ListKind::Files)) {
    if (!root_.Inside(p)) continue;
    auto file = OpenLocalFileLocked(p, FileMode::Read);
    // A file that cannot be opened is skipped rather than failing the whole merge. Each document
    // is converted to UTF-8 before merging.
    if (file) documents.push_back(XmlBytesToUtf8(file->ReadAll()));
  }
  return Text(EncodeXmlCp1251(MergedXml(documents)));
}

Answer Service::Delete(const std::string& local) const {
  // Gathers both files and folders, so one pattern such as "s*" removes matching folders along
  // with files. No matches answer "OK".
  std::vector<std::string> matches = ListLocal(local, ListKind::Files);
  for (const std::string& folder : ListLocal(local, ListKind::Folders)) matches.push_back(folder);
  for (const std::string& p : matches) {
    // Only the parent folder has to be inside, so a link in the root that points outside is itself
    // deleted while its target is untouched.
    if (p == root_.Root() || !root_.Inside(ExtractFilePath(p))) continue;
    // Links and plain files are unlinked. Only real folders are removed recursively.
    bool ok = IsLink(p) || !DirectoryExists(p) ? ::unlink(p.c_str()) == 0 : DeleteTree(p);
    // Stops at the first failure. Entries already deleted stay deleted.
    if (!ok) return Text("ERROR: cannot delete " + root_.ClientName(p), 500);
  }
  return Text("OK");
}

// "source destination": the first blank after which the source is an
// existing folder splits the two; otherwise the first blank.
Answer Service::CopyDir(const std::string& paths) const {
  // For example, with "my docs dest/new" and an existing folder "my docs", the blank at 2 ("my")
  // is not a folder, while the blank at 7 is, so the split is at 7. When no prefix is a folder,
  // the first blank is kept.
  size_t split = paths.find(' ');
  for (size_t at = split; at != std::string::npos; at = paths.find(' ', at + 1)) {
    std::string probe;
    if (root_.Map(paths.substr(0, at), probe) && DirectoryExists(probe)) {
      split = at;
      break;
    }
  }
  if (split == std::string::npos) return Text("ERROR: copydir needs a source and a destination", 400);
  std::string source, dest;
  if (!root_.Map(paths.substr(0, split), source) || !root_.Map(paths.substr(split + 1), dest) ||
      !root_.Inside(source) || !root_.Inside(dest)) {
    return Refused("copydir");
  }
  if (!DirectoryExists(source)) return Text("ERROR: no such folder", 404);
  std::vector<std::string> files;
  int64_t bytes = 0;
  // Only files directly inside the source are copied, not subfolders.
  for (const std::string& file : ListLocal(source + "/*", ListKind::Files)) {
    if (!root_.Inside(file)) continue;
    files.push_back(file);
    bytes += FileBytes(file);
  }
  // The whole copy is checked against the quota before anything is written, with nothing counted
  // as replaced.
  if (int64_t room = Room(0); room >= 0 && bytes > room) return Text(kOverQuota, 507);
  if (!MakeDirs(dest) || !root_.Inside(dest)) return Text("ERROR: cannot create the folder", 500);
  for (const std::string& file : files) {
    std::string target = IncludeTrailingSlash(dest) + ExtractFileName(file);
    try {
      // Copies in listing order. A failure part way leaves the files copied before it in place.
      TFileStream in(file, FileMode::Read);
      TLockedFileStream out(target, TLockedFileStream::Mode::Create);
      out.CopyFrom(in);
      out.Finish();
    } catch (const std::exception&) {
      return Text("ERROR: cannot store " + root_.ClientName(target), 500);
    }
  }
  return Text("OK");
}

Answer Service::Age(const std::string& local) const {
  // A path outside the root answers 0, the same as a missing file.
  return Text(std::to_string(root_.Inside(local) ? static_cast<int32_t>(FileAge(local)) : 0));
}

Answer Service::Size(const std::string& local) const {
  struct stat st{};
  // stat follows links, unlike FileBytes. A folder or a missing path answers 0.
  bool file = root_.Inside(local) && ::stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return Text(std::to_string(file ? static_cast<int64_t>(st.st_size) : 0));
}

Answer Service::Md5(const std::string& local) const {
  return Text(root_.Inside(local) ? FileMd5(local) : "0");
}

}  // namespace vexa::vexafs
