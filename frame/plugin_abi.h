#pragma once
// The contract of plug-in modules: shared libraries named "xvexa*.so" in the
// program's module folder (frame/plugins.h). Each exports the two entry points below with C linkage.
// Objects a module hands out implement the interfaces of frame/com_base.h
// (and, for automation classes, the AutomationObject of frame/automation.h);
// a module is built with the same compiler as the program.

#include <atomic>
#include <functional>
#include <utility>

#include "frame/com_base.h"
#include "frame/dispatch_error.h"

namespace vexa {

// What DllGetClassObject hands out: makes objects of one class.
class IVexaClassFactory : public IVexaUnknown {
 public:
  // Creates an object and hands out its interface `iid` with one reference.
  // `outer` must be null (no aggregation).
  virtual HResult CreateInstance(IVexaUnknown* outer, const Guid& iid, void** out) = 0;
  virtual HResult LockServer(bool lock) = 0;
};

// The class factory a module hands out: counts its references and leaves the
// object to `make`, which creates one and hands out its interface `iid` with
// one reference (a failure code otherwise). Refuses aggregation; whatever
// `make` throws becomes kEFail.
class TPluginClassFactory final : public IVexaClassFactory {
 public:
  using Maker = std::function<HResult(const Guid& iid, void** out)>;
  explicit TPluginClassFactory(Maker make) : make_(std::move(make)) {}

  HResult QueryInterface(const Guid& iid, void** out) override {
    if (iid == kIIDUnknown || iid == kIIDClassFactory) {
      AddRef();
      *out = this;
      return 0;
    }
    *out = nullptr;
    return kENoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HResult CreateInstance(IVexaUnknown* outer, const Guid& iid, void** out) override {
    *out = nullptr;
    if (outer) return kClassENoAggregation;
    try {
      return make_(iid, out);
    } catch (...) {
      return kEFail;
    }
  }
  HResult LockServer(bool) override { return 0; }

 private:
  Maker make_;
  std::atomic<uint32_t> refs_{0};
};

// What DllGetClassObject does once it knows the class: hands out a new
// factory over `make` as its interface `iid`.
inline HResult HandOutClassFactory(const Guid& iid, void** out, TPluginClassFactory::Maker make) {
  auto* factory = new TPluginClassFactory(std::move(make));
  factory->AddRef();
  const HResult hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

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
