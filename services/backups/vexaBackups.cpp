#include "services/backups/vexaBackups.h"

#include "frame/object_factory.h"
#include "services/backups/backup_archive.h"

namespace vexa {
namespace {

std::vector<std::string> Masks(CallArgs& a) { return {a.Str(1), a.Str(2), a.Str(3), a.Str(4)}; }

}  // namespace

TvexaBackups::TvexaBackups() : AutomationObject("vexaBackups") {
  Bind("backup", [](CallArgs& a) { return Variant(WriteBackup(a.Str(0), Masks(a))); });
  Bind("needBackup", [](CallArgs& a) { return Variant(NeedsBackup(a.Str(0), Masks(a))); });
  Bind("extractFileFromZip", [](CallArgs& a) { return Variant(ExtractFromZip(a.Str(0), a.Str(1), a.Str(2))); });
  Bind("getFilesInZip", [](CallArgs& a) { return Variant(ListZip(a.Str(0))); });
}

void RegisterBackupsAutomationClasses() {
  RegisterAutomationClass("vexaBackups", [] { return MakeRef<TvexaBackups>(); });
}

}  // namespace vexa
