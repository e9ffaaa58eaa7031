// A plug-in module for the frame's tests. One source, several modules; the
// compile definitions choose what the module declares:
//   VEXA_TEST_MODULE_NAME     the module's name, given to every object it makes
//                             as its Caption
//   VEXA_TEST_MODULE_CLASSES  the class lines DllGetOleClasses hands out, or
//                             undefined to hand out nothing
//   VEXA_TEST_MODULE_NO_ENTRY defined: the module exports no entry points
// Every declared CLSID makes a vexaFrameTest object.

#include <atomic>

#include "frame/plugin_abi.h"
#include "frame/testplugin/frame_test_class.h"

#ifndef VEXA_TEST_MODULE_NO_ENTRY

namespace {

using namespace vexa;

class TestClassFactory : public IVexaClassFactory {
 public:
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
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HResult CreateInstance(IVexaUnknown* outer, const Guid& iid, void** out) override {
    *out = nullptr;
    if (outer) return kClassENoAggregation;
    Ref<TFrameTestObject> object = MakeRef<TFrameTestObject>();
    PutProperty(*object, "Caption", Variant(VEXA_TEST_MODULE_NAME));
    return object->QueryInterface(iid, out);
  }
  HResult LockServer(bool) override { return 0; }

 private:
  std::atomic<uint32_t> refs_{0};
};

}  // namespace

extern "C" void DllGetOleClasses(const char** classes) {
#ifdef VEXA_TEST_MODULE_CLASSES
  *classes = VEXA_TEST_MODULE_CLASSES;
#else
  (void)classes;
#endif
}

extern "C" vexa::HResult DllGetClassObject(const vexa::Guid* clsid, const vexa::Guid* iid,
                                           void** out) {
  *out = nullptr;
  if (!vexa::ParseGuid(FrameTestClass().guid)) return vexa::kEFail;
  (void)clsid;
  auto* factory = new TestClassFactory();
  factory->AddRef();
  vexa::HResult hr = factory->QueryInterface(*iid, out);
  factory->Release();
  return hr;
}

#endif
