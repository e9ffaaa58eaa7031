/*
 * Exposes the backup functions to scripts as methods of vexaBackups. Argument 0 is a path passed
 * through LocalPath, arguments 1 to 4 are masks, and each result is wrapped in a Variant.
 */
#include "services/backups/vexaBackups.h"

#include "frame/object_factory.h"
#include "services/backups/backup_archive.h"
#include "services/script_path.h"

namespace vexa {
namespace {

// Empty mask slots are skipped by ExpandMasks.
std::vector<std::string> Masks(CallArgs& a) { return {a.Str(1), a.Str(2), a.Str(3), a.Str(4)}; }
std::string Path(CallArgs& a, size_t i) { return LocalPath(a.Str(i)); }

}  // namespace

TvexaBackups::TvexaBackups() : AutomationObject("vexaBackups") {
  Bind("backup", [](CallArgs& a) { return Variant(WriteBackup(Path(a, 0), Masks(a))); });
  Bind("needBackup", [](CallArgs& a) { return Variant(NeedsBackup(Path(a, 0), Masks(a))); });
  // The name list goes as is; only the two paths pass through LocalPath.
  Bind("extractFileFromZip", [](CallArgs& a) { return Variant(ExtractFromZip(Path(a, 0), a.Str(1), Path(a, 2))); });
  Bind("getFilesInZip", [](CallArgs& a) { return Variant(ListZip(Path(a, 0))); });
}

void RegisterBackupsAutomationClasses() {
  RegisterAutomationClass("vexaBackups", [] { return MakeRef<TvexaBackups>(); });
}

}  // namespace vexa
