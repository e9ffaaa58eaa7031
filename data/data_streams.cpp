/*
 * Opens data files and templates for reading and writes data files. Plain paths open directly as
 * file streams, while paths containing "://" are parsed and read whole through the address layer.
 * Templates come from a path, a folder, or a member of a zip archive read with libzip functions
 * looked up once, on first use.
 */
#include "data/data_streams.h"

#include <cstdio>
#include <unistd.h>
#include <zip.h>

#include "base/fs_util.h"
#include "base/loaded_library.h"
#include "base/program_files.h"
#include "base/work_folders.h"
#include "services/address.h"

namespace vexa {
namespace {

bool IsAddress(const std::string& path) { return path.find("://") != std::string::npos; }

}  // namespace

std::unique_ptr<TStream> OpenDataReadStream(const std::string& path) {
  if (!IsAddress(path)) {
    try {
      return std::make_unique<TFileStream>(path, FileMode::Read);
    } catch (const EStreamError&) {
      return nullptr;
    }
  }
  TAddress address = ParseAddress(path);
  // A local address whose file is missing gives nullptr, as a missing plain path does; any other
  // failure raises from OpenReadStreamOrThrow.
  if (address.IsLocal() && !FileExists(address.path)) return nullptr;
  TStreamPtr stream = OpenReadStreamOrThrow(path);
  return std::make_unique<TStringStream>(stream->ReadAll());
}

void WriteDataText(const std::string& path, const std::string& text) {
  TStreamPtr out = OpenWriteStreamOrThrow(path);
  out->Write(text.data(), text.size());
  // Finish completes the write; errors raised by the stream pass to the caller.
  out->Finish();
}

namespace {

// The functions of libzip that reading archives needs, loaded with the
// first archive (see loaded_library.h).
struct TZipApi {
  decltype(&::zip_open) open;
  decltype(&::zip_fopen) fopen;
  decltype(&::zip_fread) fread;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_discard) discard;
};

const TZipApi& Zip() {
  // The lambda runs once, on the first call, and the function-static library stays loaded for the
  // rest of the process, so the taken pointers stay valid.
  static const TZipApi api = [] {
    static const TLoadedLibrary library(VEXA_LIBZIP_SONAME);
    TZipApi a{};
    library.Take(a.open, "zip_open");
    library.Take(a.fopen, "zip_fopen");
    library.Take(a.fread, "zip_fread");
    library.Take(a.fclose, "zip_fclose");
    library.Take(a.discard, "zip_discard");
    return a;
  }();
  return api;
}

// A member of a zip archive, read whole (templates are small).
std::unique_ptr<TStream> OpenZipMember(const std::string& archive, const std::string& name) {
  const TZipApi& zip = Zip();
  int error = 0;
  // The error code is not reported; a failed open gives nullptr.
  zip_t* archiveHandle = zip.open(archive.c_str(), ZIP_RDONLY, &error);
  if (!archiveHandle) return nullptr;
  std::unique_ptr<TStringStream> out;
  // ZIP_FL_NOCASE matches the member name without regard to case; a missing member gives nullptr.
  if (zip_file_t* file = zip.fopen(archiveHandle, name.c_str(), ZIP_FL_NOCASE)) {
    out = std::make_unique<TStringStream>();
    char buf[65536];
    zip_int64_t got;
    while ((got = zip.fread(file, buf, sizeof buf)) > 0) out->Data().append(buf, static_cast<size_t>(got));
    // A negative count from fread is a read error, so the partial data is dropped.
    if (got < 0) out.reset();
    zip.fclose(file);
  }
  // zip_discard closes the archive without writing anything back.
  zip.discard(archiveHandle);
  return out;
}

}  // namespace

std::unique_ptr<TStream> OpenTemplateStream(const std::string& place, const std::string& fileName) {
  if (place.empty()) {
    // An address goes straight to OpenReadStream here, while a plain path takes the silent
    // data-file route.
    return IsAddress(fileName) ? OpenReadStream(fileName) : OpenDataReadStream(fileName);
  }
  std::string where = place;
  // A relative place that names nothing is looked up under the data folder, so "tpl.zip" becomes
  // the data folder followed by "tpl.zip".
  if (!FileExists(where) && !DirectoryExists(where) && place[0] != '/') where = ProgramFilesFolder(TProgramFiles::Data) + place;
  if (FileExists(where)) return OpenZipMember(where, fileName);
  std::string path = IncludeTrailingSlash(where) + fileName;
  return FileExists(path) ? OpenDataReadStream(path) : nullptr;
}

}  // namespace vexa
