#pragma once
// Plug-in modules: classes that no built-in class answers come from shared
// libraries in the program's module folder whose names begin with a prefix
// ("xvexa") and end in ".so" (contract in frame/plugin_abi.h): the
// program's own folder in a build, lib/vexa when installed
// (base/program_files.h).
//
// The class table is built on its first lookup and never again: a module
// installed later is not seen until the program restarts. Its entries are
// the lines "ClassName={CLSID}" the modules declare, sorted and compared
// without regard to case, duplicates kept once; a lookup takes the first
// entry whose name matches. Modules that declare nothing are unloaded;
// modules that contributed entries stay loaded until the process ends.
// Modules that fail to load or misbehave are skipped without a message.
// Used on the user-interface thread only.

#include <string>
#include <string_view>
#include <vector>

#include "base/work_folders.h"
#include "frame/com_base.h"
#include "frame/automation.h"

namespace vexa {

class PluginClassTable {
 public:
  struct Entry {
    std::string text;  // "ClassName={CLSID}" as declared
    void* module;      // the module that declared it
  };

  // A table over `folder` + `prefix` + "*.so"; nothing is read yet.
  PluginClassTable(std::string folder, std::string prefix);
  PluginClassTable(const PluginClassTable&) = delete;
  PluginClassTable& operator=(const PluginClassTable&) = delete;

  // The entries in lookup order (builds the table on first use).
  const std::vector<Entry>& Entries();
  // Creates an object of `className` and hands out its interface `iid` with
  // one reference; null when no entry matches or anything fails.
  void* Create(std::string_view className, const Guid& iid);

 private:
  void Build();
  void AddModule(const std::string& path);

  std::string folder_;
  std::string prefix_;
  bool built_ = false;
  std::vector<Entry> entries_;
};

// Through the process-wide table of `prefix` (modules in the program's
// folder): the interface `iid` of a new object of `className` with one
// reference, or null.
void* CreatePluginObject(std::string_view prefix, std::string_view className, const Guid& iid);
// An automation object of a plug-in class ("xvexa" modules), or null.
ObjectRef CreatePluginAutomationObject(std::string_view className);

}  // namespace vexa
