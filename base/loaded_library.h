#pragma once
// A shared library loaded when its functions are first wanted, not at
// program start: for libraries only some runs need (the network, archives),
// so that the batch command line does not pay for loading them and all they
// bring at every start. Callers keep a table of the functions they use,
// filled once with Take (see services/curl_api.h). The library stays loaded
// for the life of the program.

#include <stdexcept>
#include <string>

namespace vexa {

class TLoadedLibrary {
 public:
  // Loads `soname`; std::runtime_error naming it when it cannot be loaded.
  explicit TLoadedLibrary(std::string soname);

  // Sets `slot` to the library's function `name`; std::runtime_error when
  // the library has none.
  template <class F>
  void Take(F& slot, const char* name) const {
    slot = reinterpret_cast<F>(Function(name));
  }

 private:
  void* Function(const char* name) const;

  std::string soname_;
  void* handle_ = nullptr;
};

}  // namespace vexa
