#include "shell/start_address.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <system_error>

#include "base/fs_util.h"
#include "base/program_files.h"
#include "base/utf8.h"
#include "base/work_folders.h"
#include "frame/object_factory.h"

namespace vexa {

namespace fs = std::filesystem;

const char* const kNoStartAddress = "about:Для запуска используйте правильную ссылку";

namespace {

bool EndsWithDll(const std::string& s) {
  if (s.size() < 3) return false;
  const std::string tail = s.substr(s.size() - 3);
  return tail == "dll" || tail == "DLL";
}

}  // namespace

const char* const kLinkSwitch = "--link";

TCommandLine ParseCommandLine(const std::vector<std::string>& all) {
  TCommandLine c;
  c.fromLink = !all.empty() && all[0] == kLinkSwitch;
  const std::vector<std::string> args(all.begin() + (c.fromLink ? 1 : 0), all.end());
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "HIDDEN") c.hidden = true;
    if (IsRegistrationSwitch(a)) c.registrationSwitch = true;
    if (i == 1 && AsciiLower(fs::path(a).extension().string()) == ".ico") c.iconFile = a;
    if (i >= 1 && EndsWithDll(a)) c.modules.push_back(a);
  }
  c.startAddress = args.empty() ? kNoStartAddress : args[0];
  return c;
}

std::string StartAddressWithout(const TProgramLayout& layout, const std::string& installedOutput) {
  const std::string page = layout.demo + "index.html";
  if (!FileExists(page)) return kNoStartAddress;
  std::string address = QUrl::fromLocalFile(QString::fromStdString(page)).toString(QUrl::FullyEncoded).toStdString();
  if (layout.installed) {
    address += "?out=" + QUrl::toPercentEncoding(QString::fromStdString(installedOutput)).toStdString();
  }
  return address;
}

std::string DefaultStartAddress() {
  return StartAddressWithout(ProgramLayout(), LocalAppDataFolder() + "vexa/demo-output");
}

std::string RewriteCompiledHelpAddress(const std::string& address) {
  const std::string lower = AsciiLower(address);
  const std::string marker = "mk:@msitstore:";
  const size_t at = lower.find(marker);
  if (at == std::string::npos) return address;
  const size_t nameStart = at + marker.size();
  const size_t sep = lower.find("::", nameStart);
  if (sep == std::string::npos) return address;
  const fs::path source = address.substr(nameStart, sep - nameStart);
  std::error_code ec;
  if (AsciiLower(source.extension().string()) == ".chm" || !fs::is_regular_file(source, ec)) return address;
  const fs::path folder = GetWorkFolder("pvchms");
  fs::create_directories(folder, ec);
  const fs::path copy = folder / source.filename().replace_extension(".chm");
  const auto sourceTime = fs::last_write_time(source, ec);
  if (ec) return address;
  std::error_code copyEc;
  const auto copyTime = fs::last_write_time(copy, copyEc);
  if (copyEc || copyTime < sourceTime) {
    // A temporary name first, so a reader never sees half a copy.
    const fs::path partial = copy.string() + ".part";
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (ec) return address;
    fs::last_write_time(partial, sourceTime, ec);
    fs::rename(partial, copy, ec);
    if (ec) return address;
  }
  return address.substr(0, nameStart) + copy.string() + address.substr(sep);
}

int RegisterCommandLineModules(const std::vector<std::string>& modules) {
  int registered = 0;
  for (const std::string& module : modules) {
    // Loading a module the user named on the command line is the job here.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    using RegisterFn = int (*)();
    auto fn = reinterpret_cast<RegisterFn>(dlsym(handle, "DllRegisterServerForUser"));
    if (fn && fn() >= 0) ++registered;
  }
  return registered;
}

}  // namespace vexa
