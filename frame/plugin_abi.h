#pragma once
// The contract of plug-in modules: shared libraries named "xvexa*.so" in the
// program's folder. Each exports the two entry points below with C linkage.
// Objects a module hands out implement the interfaces of frame/com_base.h
// (and, for automation classes, the AutomationObject of frame/automation.h);
// a module is built with the same compiler as the program.

#include "frame/com_base.h"

namespace vexa {

// What DllGetClassObject hands out: makes objects of one class.
class IVexaClassFactory : public IVexaUnknown {
 public:
  // Creates an object and hands out its interface `iid` with one reference.
  // `outer` must be null (no aggregation).
  virtual HResult CreateInstance(IVexaUnknown* outer, const Guid& iid, void** out) = 0;
  virtual HResult LockServer(bool lock) = 0;
};

}  // namespace vexa

extern "C" {

// Stores in `*classes` the address of a NUL-terminated text owned by the
// module and valid while it is loaded: lines "ClassName={CLSID}" separated by
// LF or CR LF. A module that stores nothing or no line is unloaded again.
using VexaDllGetOleClasses = void (*)(const char** classes);

// Hands out in `*out` the class factory (iid: kIIDClassFactory) of the class
// `clsid`, with one reference; a failure code and null when it has none.
using VexaDllGetClassObject = vexa::HResult (*)(const vexa::Guid* clsid, const vexa::Guid* iid,
                                                void** out);

// The entry points as a module defines them (the program only looks them up).
__attribute__((visibility("default"))) void DllGetOleClasses(const char** classes);
__attribute__((visibility("default"))) vexa::HResult DllGetClassObject(const vexa::Guid* clsid,
                                                                       const vexa::Guid* iid,
                                                                       void** out);

}  // extern "C"

// The exported names.
#define VEXA_PLUGIN_CLASSES_ENTRY "DllGetOleClasses"
#define VEXA_PLUGIN_FACTORY_ENTRY "DllGetClassObject"
