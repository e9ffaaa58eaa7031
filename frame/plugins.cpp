/*
 * Finds plug-in modules in the program's modules folder by file-name prefix and builds a table of
 * the classes they declare. It then creates objects through each module's class factory. The table
 * is built on the first lookup: every module is loaded and asked for its "Name={CLSID}" lines.
 * Modules that declare nothing are unloaded again, while the others stay loaded because the
 * entries keep their handles. Each prefix gets one table for the life of the process.
 */
#include "frame/plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "base/fs_util.h"
#include "base/program_files.h"
#include "base/utf8.h"
#include "frame/plugin_abi.h"

namespace vexa {

namespace {

// Takes regular files whose names start with `prefix` and end in ".so", sorted by path so that the
// load order does not depend on the directory order. An empty folder means the current directory.
std::vector<std::string> ModuleFiles(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> files;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return files;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (!StartsWithText(name, prefix) || !EndsWithText(name, ".so")) continue;
    std::string path = IncludeTrailingSlash(folder) + name;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// Splits at LF, drops a trailing CR and skips blank lines, but leaves the kept lines untrimmed.
// For example, "A={…}\r\n\r\nB={…}" gives two lines.
std::vector<std::string> DeclaredLines(const char* text) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!TrimView(line).empty()) lines.emplace_back(line);
    // When a final line has no LF, `rest` becomes empty and the loop ends.
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
  }
  return lines;
}

// When there is no '=', the whole text is taken as the name.
std::string_view EntryName(std::string_view text) { return text.substr(0, text.find('=')); }

// Empty when there is no '=', which ParseGuid then rejects.
std::string_view EntryClsid(std::string_view text) {
  size_t eq = text.find('=');
  return eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
}

// Returns the object with one reference, or null. The factory's own reference is released on both
// paths.
void* CreateFromModule(void* module, std::string_view clsidText, const Guid& iid) {
  auto getClassObject =
      reinterpret_cast<VexaDllGetClassObject>(dlsym(module, VEXA_PLUGIN_FACTORY_ENTRY));
  std::optional<Guid> clsid = ParseGuid(clsidText);
  if (!getClassObject || !clsid) return nullptr;
  void* factoryPtr = nullptr;
  // A factory that reports success but hands out null is treated as a failure.
  if (Failed(getClassObject(&*clsid, &kIIDClassFactory, &factoryPtr)) || !factoryPtr) return nullptr;
  auto* factory = static_cast<IVexaClassFactory*>(factoryPtr);
  void* object = nullptr;
  HResult hr = factory->CreateInstance(nullptr, iid, &object);
  factory->Release();
  if (Failed(hr)) {
    // Releases any object a failing factory left behind.
    if (object) static_cast<IVexaUnknown*>(object)->Release();
    return nullptr;
  }
  return object;
}

}  // namespace

PluginClassTable::PluginClassTable(std::string folder, std::string prefix)
    : folder_(std::move(folder)), prefix_(std::move(prefix)) {}

const std::vector<PluginClassTable::Entry>& PluginClassTable::Entries() {
  if (!built_) Build();
  return entries_;
}

void PluginClassTable::Build() {
  // Set before loading, so the table is built once even if a module throws partway through.
  built_ = true;
  for (const std::string& path : ModuleFiles(folder_, prefix_)) {
    try {
      AddModule(path);
    } catch (...) {
      // A module that misbehaves while being asked is skipped.
    }
  }
  // Sorted by the whole text without regard to case; the stable sort keeps
  // the first declaration of texts that compare equal, and only that one.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return CompareText(a.text, b.text) < 0;
  });
  // Duplicates are compared on the whole line, so "A={1}" and "a={2}" are both kept, and Create
  // uses whichever sorts first.
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return SameText(a.text, b.text); }),
                 entries_.end());
}

void PluginClassTable::AddModule(const std::string& path) {
  // RTLD_NOW resolves every symbol while loading, so a module with unresolved symbols fails here
  // and is skipped.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return;
  auto getClasses =
      reinterpret_cast<VexaDllGetOleClasses>(dlsym(module, VEXA_PLUGIN_CLASSES_ENTRY));
  const char* text = nullptr;
  if (getClasses) getClasses(&text);
  std::vector<std::string> lines = text ? DeclaredLines(text) : std::vector<std::string>();
  if (lines.empty()) {
    // Only modules without declarations are closed; every module that contributed an entry stays
    // open.
    dlclose(module);
    return;
  }
  for (std::string& line : lines) entries_.push_back({std::move(line), module});
}

// Uses the first entry whose name part matches without regard to case. If that creation fails, the
// result is null and later entries are not tried.
void* PluginClassTable::Create(std::string_view className, const Guid& iid) {
  for (const Entry& e : Entries()) {
    if (!SameText(EntryName(e.text), className)) continue;
    try {
      return CreateFromModule(e.module, EntryClsid(e.text), iid);
    } catch (...) {
      return nullptr;
    }
  }
  return nullptr;
}

void* CreatePluginObject(std::string_view prefix, std::string_view className, const Guid& iid) {
  // One table per prefix for the life of the process; never freed, so the
  // modules it loaded stay loaded.
  static auto* tables = new std::map<std::string, PluginClassTable*, std::less<>>();
  // std::less<> lets the lookup take the string_view without building a std::string.
  auto it = tables->find(prefix);
  if (it == tables->end())
    it = tables->emplace(std::string(prefix), new PluginClassTable(ProgramFilesFolder(TProgramFiles::Modules), std::string(prefix)))
             .first;
  return it->second->Create(className, iid);
}

ObjectRef CreatePluginAutomationObject(std::string_view className) {
  void* p = CreatePluginObject("xvexa", className, kIIDDispatch);
  // The object is requested as the dispatch interface and treated as an AutomationObject, as
  // frame/plugin_abi.h requires of automation classes.
  return ObjectRef::Adopt(static_cast<AutomationObject*>(p));
}

}  // namespace vexa
