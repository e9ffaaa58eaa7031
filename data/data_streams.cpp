#include "data/data_streams.h"

#include <cstdio>
#include <unistd.h>
#include <zip.h>

#include "base/fs_util.h"
#include "base/work_folders.h"

namespace vexa {
namespace {

bool IsAddress(const std::string& path) { return path.find("://") != std::string::npos; }

// A new file beside the target, renamed over it on Commit.
class TLocalSaveTarget : public TDataSaveTarget {
 public:
  explicit TLocalSaveTarget(const std::string& path) : target_(path) {
    temp_ = path + "." + std::to_string(NextTempCounter()) + "." + std::to_string(TickCount());
    try {
      file_ = std::make_unique<TFileStream>(temp_, FileMode::Create);
    } catch (const EStreamError&) {
      throw EStreamError("Невозможно открыть файл для записи: " + path);
    }
  }
  ~TLocalSaveTarget() override {
    if (!committed_) {
      file_.reset();
      ::unlink(temp_.c_str());
    }
  }
  TStream& Stream() override { return *file_; }
  void Commit() override {
    file_->Sync();
    file_.reset();
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
      ::unlink(temp_.c_str());
      committed_ = true;
      throw EStreamError("Невозможно записать файл: " + target_);
    }
    committed_ = true;
    SyncParentDirectory(target_);
  }

 private:
  std::string target_;
  std::string temp_;
  std::unique_ptr<TFileStream> file_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<TStream> OpenDataReadStream(const std::string& path) {
  if (IsAddress(path)) throw EStreamError("Адрес не поддерживается: " + path);
  try {
    return std::make_unique<TFileStream>(path, FileMode::Read);
  } catch (const EStreamError&) {
    return nullptr;
  }
}

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return ExtractFilePath(std::string(buf, static_cast<size_t>(n)));
}

namespace {

// A member of a zip archive, read whole (templates are small).
std::unique_ptr<TStream> OpenZipMember(const std::string& archive, const std::string& name) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!zip) return nullptr;
  std::unique_ptr<TStringStream> out;
  if (zip_file_t* file = zip_fopen(zip, name.c_str(), ZIP_FL_NOCASE)) {
    out = std::make_unique<TStringStream>();
    char buf[65536];
    zip_int64_t got;
    while ((got = zip_fread(file, buf, sizeof buf)) > 0) out->Data().append(buf, static_cast<size_t>(got));
    if (got < 0) out.reset();
    zip_fclose(file);
  }
  zip_discard(zip);
  return out;
}

}  // namespace

std::unique_ptr<TStream> OpenTemplateStream(const std::string& place, const std::string& fileName) {
  if (place.empty()) {
    if (IsAddress(fileName)) return OpenDataReadStream(fileName);
    return FileExists(fileName) ? OpenDataReadStream(fileName) : nullptr;
  }
  std::string where = place;
  if (!FileExists(where) && !DirectoryExists(where) && place[0] != '/') where = ProgramFolder() + place;
  if (FileExists(where)) return OpenZipMember(where, fileName);
  std::string path = IncludeTrailingSlash(where) + fileName;
  return FileExists(path) ? OpenDataReadStream(path) : nullptr;
}

std::unique_ptr<TDataSaveTarget> OpenDataSaveTarget(const std::string& path) {
  if (IsAddress(path)) throw EStreamError("Адрес не поддерживается: " + path);
  return std::make_unique<TLocalSaveTarget>(path);
}

}  // namespace vexa
