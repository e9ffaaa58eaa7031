/*
 * Builds the windows script object, binding members for user and computer names, logon checks,
 * dialogs, showing files, settings, progress and work folders, mostly by forwarding to base
 * services. Subfolder names from pages pass StaysBelowRoot first. getTempFolder and
 * getTempFileName throw when a name steps out with .., while deleteTempFolder only returns false.
 */
#include "services/windows/vexaWindows.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "base/fs_util.h"
#include "base/settings.h"
#include "base/ui_services.h"
#include "base/work_folders.h"
#include "frame/object_factory.h"
#include "services/show_file.h"
#include "services/windows/logon_check.h"

namespace vexa {
namespace {

std::string SettingsKey(const std::string& key) { return std::string(kReportsSettingsKey) + key; }

// True when `subfolder` keeps inside the work-folder root: no ".."
// element ("/" and "\\" both separate). `named` tells whether it names a
// folder strictly below the root (something besides separators and ".").
bool StaysBelowRoot(std::string_view subfolder, bool& named) {
  named = false;
  size_t start = 0;
  // Walks every part between separators, including an empty last one: a/../b fails on the .. part,
  // . and a lone trailing slash leave named false, and a\b sets named true.
  while (start <= subfolder.size()) {
    size_t end = subfolder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = subfolder.size();
    std::string_view part = subfolder.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") named = true;
    start = end + 1;
  }
  return true;
}

// The work folder `subfolder` for getTempFolder and getTempFileName: a
// page names a folder of its own there, never one outside (which would be
// created on the way).
std::string_view WorkSubfolder(std::string_view subfolder) {
  bool named = false;
  // An empty name or . passes here, since named is not asked for.
  if (!StaysBelowRoot(subfolder, named))
    throw std::runtime_error("Временная папка " + std::string(subfolder) + " выходит за пределы папки " +
                             LocalAppDataFolder());
  return subfolder;
}

}  // namespace

std::string CurrentUserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // Looks up the effective user; any failure, including a buffer too small, gives an empty name.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "";
}

std::string ComputerName() {
  char name[256] = {};
  // Passing one byte less than the buffer keeps a terminating zero even when the name is cut off.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

bool DeleteWorkFolder(const std::string& subfolder, bool force) {
  bool named = false;
  // Refuses .. and the root itself, such as an empty name, so only a named subfolder is removed;
  // without force, rmdir removes it only when it is empty.
  if (!StaysBelowRoot(subfolder, named) || !named) return false;
  std::string folder = GetWorkFolder(subfolder);
  if (force) return DeleteTree(folder);
  return ::rmdir(folder.c_str()) == 0;
}

TvexaWindows::TvexaWindows() : AutomationObject("vexaWindows") {
  Bind("userName", [](CallArgs&) { return Variant(CurrentUserName()); });
  Bind("computerName", [](CallArgs&) { return Variant(ComputerName()); });
  Bind("verifyUser", [](CallArgs& a) {
    // An empty name is false before the settings or PAM are asked.
    if (a.Str(0).empty()) return Variant(false);
    return Variant(CheckLogon(LogonServiceName(), a.Str(0), a.Str(1)));
  });
  Bind("processMessages", [](CallArgs&) {
    Ui().ProcessEvents();
    return Variant();
  });
  auto fileDialog = [](CallArgs& a, bool save) {
    FileDialogRequest request;
    request.fileName = a.Str(0);
    request.filter = a.Str(1);
    request.defaultExt = a.Str(2);
    request.caption = a.Str(3);
    request.save = save;
    // When the dialog gives no value, the script gets back the file name it passed in.
    return Variant(Ui().FileDialog(request).value_or(request.fileName));
  };
  Bind("openFileDialog", [fileDialog](CallArgs& a) { return fileDialog(a, false); });
  Bind("saveFileDialog", [fileDialog](CallArgs& a) { return fileDialog(a, true); });
  Bind("showFile", [](CallArgs& a) {
    ShowFile(a.Str(0), a.Str(1), a.Bool(2));
    return Variant();
  });
  Bind("showFolder", [](CallArgs& a) {
    if (!a.Str(0).empty()) Ui().OpenWithProgram(a.Str(0), "");
    return Variant();
  });
  Bind("selectFolderDialog", [](CallArgs& a) {
    FolderDialogRequest request;
    request.folder = a.Str(0);
    request.canCreate = a.Bool(1);
    request.caption = a.Str(2);
    // A cancelled folder dialog gives an empty string.
    return Variant(Ui().FolderDialog(request).value_or(""));
  });
  Bind("regGetValue", [](CallArgs& a) {
    // Keys are placed below kReportsSettingsKey by plain concatenation.
    return Variant(TSettingsStore::Default().GetValue(SettingsKey(a.Str(0)), a.Str(1), a.Str(2)));
  });
  Bind("regSetValue", [](CallArgs& a) {
    TSettingsStore::Default().SetValue(SettingsKey(a.Str(0)), a.Str(1), a.Str(2));
    return Variant();
  });
  // Captures this to pass the object's progress_ to every call.
  Bind("showProgress", [this](CallArgs& a) {
    return Variant(ShowProgressDialog(progress_, "Ход выполнения", a.Str(0), a.Int(1), a.Int(2)));
  });
  Bind("getTempFolder", [](CallArgs& a) { return Variant(GetWorkFolder(WorkSubfolder(a.Str(0)))); });
  Bind("deleteTempFolder", [](CallArgs& a) { return Variant(DeleteWorkFolder(a.Str(0), a.Bool(1))); });
  Bind("getTempFileName", [](CallArgs& a) { return Variant(MakeTempFileName(WorkSubfolder(a.Str(0)))); });
}

void RegisterWindowsAutomationClasses() {
  RegisterAutomationClass("vexaWindows", [] { return MakeRef<TvexaWindows>(); });
}

}  // namespace vexa
