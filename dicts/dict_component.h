#pragma once
// What the dictionary kinds share as components: an id under which they
// register (CoderId), and for the file-based kinds a file named by place and
// name that is read again whenever either changes.

#include <string>

#include "base/stream.h"
#include "editor/reportgrid/CEClasses.h"

namespace vexa {

class TDictionaryComponent : public IDictionary {
 public:
  TDictionaryComponent() : registration_(this) {}

  void SetCoderId(const std::string& id) { registration_.SetId(id); }
  const std::string& CoderId() const { return registration_.Id(); }

 private:
  TDictionaryRegistration registration_;
};

class TFileDictionary : public TDictionaryComponent {
 public:
  // Each reads the file again from the current pair.
  void SetFileName(const std::string& name);
  void SetFilePlace(const std::string& place);
  const std::string& FileName() const { return fileName_; }
  const std::string& FilePlace() const { return filePlace_; }

  // Reads the file; false when it cannot be opened.
  virtual bool Reload() = 0;

 protected:
  // Opens the file: with a place through the file places (a folder or a
  // compiled-help file), without one by address. nullptr when it cannot be
  // opened or no name is set.
  TStreamPtr OpenFile() const;
  // How errors name the file.
  std::string FileTitle() const;

 private:
  std::string fileName_;
  std::string filePlace_;
};

// A process-wide hook of type T (a dialog or page opener the program
// installs).
template <class T>
T& DictionaryHook() {
  static T hook;
  return hook;
}

}  // namespace vexa
