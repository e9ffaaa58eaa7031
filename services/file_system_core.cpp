/*
 * TFileSystemCore carries out script file operations on addresses that are either local paths or
 * remote. Streams come from OpenReadStream and OpenWriteStream, and vexafs listing, age, size,
 * copy, delete and md5 requests go through VexafsQuery. UnlessRefused turns an HTTP failure status
 * into the member's own failure value, while other exceptions still propagate. Streams opened for
 * scripts are kept in streams_ under integer handles, and read and write convert between the
 * script's UTF-8 and windows-1251 bytes.
 */
#include "services/file_system_core.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/utf8.h"
#include "base/work_folders.h"
#include "base/xml_writer.h"
#include "services/address.h"
#include "services/dom_text.h"
#include "services/http_stream.h"
#include "services/file_info.h"
#include "services/listing_xml.h"
#include "services/local_files.h"
#include "services/local_listing.h"
#include "services/locked_file_stream.h"
#include "services/reverse_stream.h"
#include "services/show_file.h"
#include "services/vexafs_client.h"

namespace vexa {
namespace {

std::string LocalName(std::string path) {
  // For example, "C:\a\b.xml" becomes "C:/a/b.xml".
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Script text to file bytes: windows-1251 when it can hold every character.
std::string TextToBytes(const std::string& text) {
  try {
    return Utf8ToCp1251(text);
  } catch (const EEncodingError&) {
    // A character outside windows-1251 makes the text stay in UTF-8.
    return text;
  }
}

// Always returns true; failures arrive as exceptions. Finish is what completes the write.
bool CopyAll(TStream& from, TStream& to) {
  to.CopyFrom(from);
  to.Finish();
  return true;
}

// A server that answered with a failure status refused the operation: the
// member gives its own failure result, as for a local file it cannot use.
// A broken exchange stays an error.
template <class T, class Operation>
T UnlessRefused(T refused, Operation&& operation) {
  try {
    return operation();
  } catch (const EHttpStatusError&) {
    return refused;
  }
}

// Completes a write; false when the server refused it.
bool Complete(TStream& target) {
  return UnlessRefused(false, [&] {
    target.Finish();
    return true;
  });
}

// Reads the first bytes of `from` before anything is opened for writing:
// a source the server refuses then leaves the destination untouched
// (opening a destination and dropping it would still write it).
bool CopyWhenReadable(TStream& from, const std::string& dest) {
  char first[65536];
  // The first chunk is up to 64 KiB. An empty source gives n = 0 and still creates an empty
  // destination.
  size_t n = from.Read(first, sizeof first);
  TStreamPtr to = OpenWriteStream(dest);
  if (!to) return false;
  to->Write(first, n);
  return CopyAll(from, *to);
}

// A local listing document: texts made here are turned into the bytes they
// declare, then loaded; a load that fails leaves an empty document.
TDomValue LocalDocument(const std::string& text) {
  // A failed load gives Document(""), not Null, which differs from RemoteDocument.
  std::optional<std::string> dom = LoadDomText(EncodeXmlCp1251(text));
  return TDomValue::Document(dom.value_or(""));
}

TDomValue RemoteDocument(const std::string& answer) {
  std::optional<std::string> dom = LoadDomText(answer);
  return dom ? TDomValue::Document(*dom) : TDomValue::Null();
}

// Any "OK" anywhere in the answer counts as success.
bool Succeeded(const std::string& answer) { return answer.find("OK") != std::string::npos; }

// Accepts an optional minus followed by digits only, at most 20 characters after trimming;
// anything else gives 0. For example, " 1234\n" gives 1234, and both "12a" and "-" give 0.
int32_t DecimalAnswer(const std::string& answer) {
  std::string t = Trim(answer);
  if (t.empty() || t.size() > 20) return 0;
  size_t digits = t[0] == '-' ? 1 : 0;
  if (digits == t.size() || t.find_first_not_of("0123456789", digits) != std::string::npos) return 0;
  try {
    return static_cast<int32_t>(std::stoll(t));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string TFileSystemCore::getFile(const std::string& remote, const std::string& local) {
  TAddress a = ParseAddress(remote);
  // A plain local path with no local target and no zip is returned as it is, with nothing copied.
  if (a.scheme.empty() && local.empty() && !a.zipped) return remote;
  TStreamPtr source = OpenReadStream(remote);
  if (!source) return "";
  std::string target = local.empty() ? MakeTempFileName("vexaFileSystem") : LocalName(local);
  std::string folder = ExtractFilePath(target);
  if (!folder.empty()) MakeDirs(folder);
  // Any exception drops the partial file and is rethrown. UnlessRefused then maps a failure status
  // to "", and other errors propagate.
  return UnlessRefused(std::string(), [&] {
    TLockedFileStream out(target, TLockedFileStream::Mode::Create);
    try {
      CopyAll(*source, out);
    } catch (...) {
      // Half a file, or the empty one of a refusal, is not the file.
      out.Abandon();
      throw;
    }
    return target;
  });
}

TDomValue TFileSystemCore::getXML(const std::string& remote, bool reverse) {
  TStreamPtr source = OpenReadStream(remote);
  if (!source) return TDomValue::Null();
  try {
    // Any exception, including one from the reversing wrapper or the read, gives Null.
    if (reverse) source = std::make_unique<TReverseStream>(std::move(source));
    std::optional<std::string> dom = LoadDomText(source->ReadAll());
    return dom ? TDomValue::Document(*dom) : TDomValue::Null();
  } catch (const std::exception&) {
    return TDomValue::Null();
  }
}

std::string TFileSystemCore::getString(const std::string& remote) {
  TStreamPtr source = OpenReadStream(remote);
  return source ? UnlessRefused(std::string(), [&] { return DecodePlainText(source->ReadAll()); }) : "";
}

TStreamPtr TFileSystemCore::getStream(const std::string& remote) { return OpenReadStream(remote); }

bool TFileSystemCore::putFile(const std::string& local, const std::string& remote) {
  std::string path = LocalName(local);
  if (!FileExists(path)) return false;
  // The checks run in order: the local file exists, the target opens, the local source opens
  // locked. A refused completion gives false.
  TStreamPtr target = OpenWriteStream(remote);
  if (!target) return false;
  auto source = OpenLocalFileLocked(path, FileMode::Read);
  if (!source) return false;
  target->CopyFrom(*source);
  return Complete(*target);
}

bool TFileSystemCore::putXML(const std::string& domXml, const std::string& remote, bool reverse) {
  TStreamPtr target = OpenWriteStream(remote);
  if (!target) return false;
  if (reverse) target = std::make_unique<TReverseStream>(std::move(target));
  // A DOM without a document element writes an empty root. The declaration, "\n\r", and the
  // encoded element are written in that order.
  std::string element = DocumentElementXml(domXml).value_or("<tarmilon></tarmilon>");
  target->WriteString(std::string(kListingDeclaration) + "\n\r" + EncodeXmlCp1251(element));
  return Complete(*target);
}

bool TFileSystemCore::putString(const std::string& text, const std::string& remote) {
  TStreamPtr target = OpenWriteStream(remote);
  if (!target) return false;
  target->WriteString(TextToBytes(text));
  return Complete(*target);
}

TDomValue TFileSystemCore::List(const std::string& mask, bool folders) {
  TAddress a = ParseAddress(mask);
  // Schemes other than local and vexafs give an empty value.
  if (a.IsLocal()) {
    std::vector<std::string> paths = ListLocal(a.path, folders ? ListKind::Folders : ListKind::Files);
    return LocalDocument(ListingXml(folders ? "folders" : "files", folders ? "folder" : "file", paths));
  }
  if (a.scheme == "vexafs") {
    return UnlessRefused(TDomValue::Null(),
                         [&] { return RemoteDocument(VexafsQuery(folders ? "folders" : "files", a, a.path)); });
  }
  return {};
}

TDomValue TFileSystemCore::getFilesXML(const std::string& mask, bool) { return List(mask, false); }

TDomValue TFileSystemCore::getFoldersXML(const std::string& mask, bool) { return List(mask, true); }

bool TFileSystemCore::Delete(const std::string& mask, bool folders) {
  TAddress a = ParseAddress(mask);
  if (a.IsLocal()) {
    for (const std::string& p : ListLocal(a.path, folders ? ListKind::Folders : ListKind::Files)) {
      struct stat st{};
      // Links are removed, not followed, even when deleting folders. Deletion stops at the first
      // failure, and files already removed stay removed.
      bool link = ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
      bool ok = folders && !link ? DeleteTree(p) : ::unlink(p.c_str()) == 0;
      if (!ok) return false;
    }
    return true;
  }
  if (a.scheme == "vexafs") return UnlessRefused(false, [&] { return Succeeded(VexafsQuery("delete", a, a.path)); });
  // Other schemes report success without doing anything.
  return true;
}

bool TFileSystemCore::deleteFiles(const std::string& mask) { return Delete(mask, false); }

bool TFileSystemCore::deleteFolders(const std::string& mask) { return Delete(mask, true); }

int32_t TFileSystemCore::getAge(const std::string& remote) {
  TAddress a = ParseAddress(remote);
  if (a.IsLocal()) return static_cast<int32_t>(FileAge(a.path));
  if (a.scheme == "vexafs") return UnlessRefused(0, [&] { return DecimalAnswer(VexafsQuery("age", a, a.path)); });
  return 0;
}

TDomValue TFileSystemCore::getMergedXML(const std::string& mask) {
  TAddress a = ParseAddress(mask);
  if (a.IsLocal()) {
    std::vector<std::string> documents;
    // Files that cannot be opened are skipped.
    for (const std::string& p : ListLocal(a.path, ListKind::Files)) {
      auto file = OpenLocalFileLocked(p, FileMode::Read);
      if (file) documents.push_back(XmlBytesToUtf8(file->ReadAll()));
    }
    return LocalDocument(MergedXml(documents));
  }
  if (a.scheme == "vexafs") {
    return UnlessRefused(TDomValue::Null(), [&] { return RemoteDocument(VexafsQuery("merge", a, a.path)); });
  }
  return {};
}

TStreamPtr TFileSystemCore::putStream(const std::string& remote) { return OpenWriteStream(remote); }

// An empty root name gives "".
std::string TFileSystemCore::createDOM(const std::string& root) { return root.empty() ? "" : NewDomText(root); }

bool TFileSystemCore::copyURLS(const std::string& source, const std::string& dest) {
  try {
    TStreamPtr from = OpenReadStream(source);
    // Any exception gives false.
    return from && CopyWhenReadable(*from, dest);
  } catch (const std::exception&) {
    return false;
  }
}

void TFileSystemCore::viewFile(const std::string& url, const std::string& params) {
  std::string name = ExtractFileName(ParseAddress(url).path);
  size_t dot = name.rfind('.');
  // The remote name's extension is kept for the temporary file; a name without a dot gets none.
  std::string target = MakeTempFileName("vexafs", dot == std::string::npos ? "" : name.substr(dot + 1));
  std::string shown = getFile(url, target);
  if (!shown.empty()) ShowFile(shown, params, true);
}

bool TFileSystemCore::copyDir(const std::string& sourceDir, const std::string& destDir) {
  TAddress a = ParseAddress(sourceDir);
  if (a.IsLocal()) {
    std::string dest = ParseAddress(destDir).path;
    if (!MakeDirs(dest)) throw EStreamError("Cannot create folder \"" + dest + "\"");
    // Only files matching "*.*" in the source folder are copied, each to the same name under the
    // destination.
    for (const std::string& file : ListLocal(IncludeTrailingSlash(a.path) + "*.*", ListKind::Files)) {
      TFileStream in(file, FileMode::Read);
      TLockedFileStream out(IncludeTrailingSlash(dest) + ExtractFileName(file), TLockedFileStream::Mode::Create);
      CopyAll(in, out);
    }
    return true;
  }
  if (a.scheme == "vexafs") {
    // Both paths are sent joined by a single space.
    std::string paths = a.path + " " + ParseAddress(destDir).path;
    return UnlessRefused(false, [&] { return Succeeded(VexafsQuery("copydir", a, paths)); });
  }
  return true;
}

int64_t TFileSystemCore::getSize(const std::string& remote) {
  TAddress a = ParseAddress(remote);
  if (a.IsLocal()) {
    std::vector<std::string> matches = ListLocal(a.path, ListKind::Files);
    struct stat st{};
    // Gives the size of the first match only; 0 when nothing matches.
    return !matches.empty() && ::stat(matches[0].c_str(), &st) == 0 ? st.st_size : 0;
  }
  if (a.scheme == "vexafs") {
    // The answer goes through DecimalAnswer, so a remote size is read as an int32.
    return UnlessRefused(int64_t{0}, [&] { return int64_t{DecimalAnswer(VexafsQuery("size", a, a.path))}; });
  }
  return 0;
}

int32_t TFileSystemCore::Keep(TStreamPtr stream) {
  if (!stream) return 0;
  do {
    // Handles count up, wrap from INT32_MAX to 1 and skip those in use. 0 is never handed out and
    // means that no stream was opened.
    lastHandle_ = lastHandle_ == INT32_MAX ? 1 : lastHandle_ + 1;
  } while (streams_.count(lastHandle_) != 0);
  streams_[lastHandle_] = std::move(stream);
  return lastHandle_;
}

TStream& TFileSystemCore::StreamOf(int32_t streamId) {
  auto it = streams_.find(streamId);
  // An unknown or closed handle throws.
  if (it == streams_.end()) throw std::invalid_argument("Stream " + std::to_string(streamId) + " is not open");
  return *it->second;
}

int32_t TFileSystemCore::getReadStream(const std::string& remote) { return Keep(OpenReadStream(remote)); }

int32_t TFileSystemCore::getWriteStream(const std::string& remote) { return Keep(OpenWriteStream(remote)); }

std::string TFileSystemCore::read(int32_t streamId, int32_t count) {
  TStream& s = StreamOf(streamId);
  // A negative count reads nothing. Reading repeats until `count` bytes or the end, then the bytes
  // are converted to UTF-8, which can be longer than `count`.
  std::string bytes(static_cast<size_t>(std::max(count, 0)), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    size_t n = s.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return Cp1251ToUtf8(bytes);
}

int32_t TFileSystemCore::write(int32_t streamId, const std::string& data) {
  TStream& s = StreamOf(streamId);
  // Characters outside windows-1251 make the conversion throw before anything is written. The
  // result is the number of bytes written.
  std::string bytes = Utf8ToCp1251(data);
  return static_cast<int32_t>(s.Write(bytes.data(), bytes.size()));
}

void TFileSystemCore::closeStream(int32_t streamId) {
  // Validating first keeps operator[] from inserting an unknown handle. The entry is removed
  // before Finish, so the handle is gone even if Finish throws.
  StreamOf(streamId);
  TStreamPtr stream = std::move(streams_[streamId]);
  streams_.erase(streamId);
  stream->Finish();
}

std::string TFileSystemCore::getMd5(const std::string& remote) {
  TAddress a = ParseAddress(remote);
  if (a.IsLocal()) return FileMd5(a.path);
  // The server's answer is returned as the digest unchanged.
  if (a.scheme == "vexafs") return UnlessRefused(std::string(), [&] { return VexafsQuery("md5", a, a.path); });
  return "";
}

}  // namespace vexa
