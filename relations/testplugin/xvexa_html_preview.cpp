// A plug-in module for the tests of printHTML: its class "HTMLPreview"
// appends every text it is given to the file named by VEXA_HTML_PREVIEW_LOG
// and fails with E_FAIL for the text "fail".

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "frame/plugin_abi.h"
#include "relations/vexaTests.h"

namespace {

using namespace vexa;

// Adds a reference count that starts at 0, so creators call AddRef once themselves. The last
// Release deletes the object.
template <class I>
class Counted : public I {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<uint32_t> refs_{0};
};

class Preview : public Counted<IHTMLPreview> {
 public:
  // Clears *out first so that a refused interface leaves null. Only the unknown and preview
  // interfaces are given, and each one handed out carries a new reference.
  HResult QueryInterface(const Guid& iid, void** out) override {
    *out = nullptr;
    if (!(iid == kIIDUnknown || iid == kIIDHTMLPreview)) return kENoInterface;
    AddRef();
    *out = static_cast<IHTMLPreview*>(this);
    return 0;
  }
  HResult PrintHTML(const char* html) override {
    // The text "fail" returns kEFail without writing anything. When the variable is unset, other
    // texts succeed without writing.
    if (std::string(html) == "fail") return kEFail;
    if (const char* log = std::getenv("VEXA_HTML_PREVIEW_LOG")) std::ofstream(log, std::ios::app) << html << "\n";
    return 0;
  }
};

class Factory : public Counted<IVexaClassFactory> {
 public:
  HResult QueryInterface(const Guid& iid, void** out) override {
    *out = nullptr;
    if (!(iid == kIIDUnknown || iid == kIIDClassFactory)) return kENoInterface;
    AddRef();
    *out = static_cast<IVexaClassFactory*>(this);
    return 0;
  }
  HResult CreateInstance(IVexaUnknown* outer, const Guid& iid, void** out) override {
    *out = nullptr;
    // Aggregation is refused. The object is held during QueryInterface, then released: a failed
    // query deletes it, and a successful one leaves the caller with the only reference.
    if (outer) return kEFail;
    auto* p = new Preview();
    p->AddRef();
    HResult hr = p->QueryInterface(iid, out);
    p->Release();
    return hr;
  }
  HResult LockServer(bool) override { return 0; }
};

}  // namespace

// Hands back one static line of class name and identifier.
extern "C" void DllGetOleClasses(const char** classes) {
  *classes = "HTMLPreview={7D1F3C2A-5B6E-4C8D-9A0B-1C2D3E4F5A6B}\n";
}

// The class id argument is ignored; every call makes a new factory with the same
// hold-query-release steps.
extern "C" vexa::HResult DllGetClassObject(const vexa::Guid*, const vexa::Guid* iid, void** out) {
  auto* f = new Factory();
  f->AddRef();
  vexa::HResult hr = f->QueryInterface(*iid, out);
  f->Release();
  return hr;
}
