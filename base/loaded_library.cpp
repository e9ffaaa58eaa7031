#include "base/loaded_library.h"

#include <dlfcn.h>

namespace vexa {

TLoadedLibrary::TLoadedLibrary(std::string soname) : soname_(std::move(soname)) {
  handle_ = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("cannot load " + soname_ + ": " + dlerror());
}

void* TLoadedLibrary::Function(const char* name) const {
  void* found = dlsym(handle_, name);
  if (!found) throw std::runtime_error(soname_ + " has no " + name);
  return found;
}

}  // namespace vexa
