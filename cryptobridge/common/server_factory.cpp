#include "cryptobridge/common/server_factory.h"

#include <atomic>

#include "frame/dispatch_error.h"

namespace vexa::crypto {

namespace {

class KindFactory : public IVexaClassFactory {
 public:
  KindFactory(CryptoKind kind, MakeServerObject make) : kind_(kind), make_(make) {}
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
    IVexaUnknown* object = nullptr;
    try {
      object = make_(kind_);
    } catch (...) {
      return kEFail;
    }
    if (!object) return kClassEClassNotAvailable;
    object->AddRef();
    HResult hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HResult LockServer(bool) override { return 0; }

 private:
  CryptoKind kind_;
  MakeServerObject make_;
  std::atomic<uint32_t> refs_{0};
};

}  // namespace

HResult GetServerClassObject(const Guid* clsid, const Guid* iid, void** out, MakeServerObject make) {
  *out = nullptr;
  if (!clsid || !iid) return kEFail;
  for (const CryptoKindInfo& k : CryptoKinds()) {
    if (k.clsid != *clsid) continue;
    auto* factory = new KindFactory(k.kind, make);
    factory->AddRef();
    HResult hr = factory->QueryInterface(*iid, out);
    factory->Release();
    return hr;
  }
  return kClassEClassNotAvailable;
}

}  // namespace vexa::crypto
