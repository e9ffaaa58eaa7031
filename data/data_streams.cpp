#include "data/data_streams.h"

#include <cstdio>
#include <unistd.h>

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

std::unique_ptr<TDataSaveTarget> OpenDataSaveTarget(const std::string& path) {
  if (IsAddress(path)) throw EStreamError("Адрес не поддерживается: " + path);
  return std::make_unique<TLocalSaveTarget>(path);
}

}  // namespace vexa
