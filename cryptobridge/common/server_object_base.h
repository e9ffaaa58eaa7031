#pragma once
// The shape every server object shares: counted references, the kind's
// interface and error information through QueryInterface, the dispatch
// operations answered "not implemented", and Guard(), which turns an
// exception of an operation into a failure code whose description the
// caller can ask for. Used by the server module and by test servers.

#include <atomic>
#include <exception>
#include <string>

#include "cryptobridge/common/crypto_kinds.h"
#include "cryptobridge/common/crypto_server.h"
#include "frame/dispatch_error.h"

namespace vexa::crypto {

template <class Iface, CryptoKind K>
class ServerObjectBase : public Iface, public IVexaCryptErrorInfo {
 public:
  HResult QueryInterface(const Guid& iid, void** out) override {
    if (iid == kIIDUnknown || iid == KindInfo(K).iid) {
      *out = static_cast<Iface*>(this);
    } else if (iid == kIIDVexaCryptErrorInfo) {
      *out = static_cast<IVexaCryptErrorInfo*>(this);
    } else {
      *out = nullptr;
      return kENoInterface;
    }
    AddRef();
    return 0;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HResult GetTypeInfoCount(uint32_t*) override { return kENotImpl; }
  HResult GetTypeInfo(uint32_t, uint32_t, void**) override { return kENotImpl; }
  HResult GetIDsOfNames(const Guid&, const char**, uint32_t, uint32_t, int32_t*) override {
    return kENotImpl;
  }
  HResult Invoke(int32_t, const Guid&, uint32_t, uint16_t, void*, void*, void*, uint32_t*) override {
    return kENotImpl;
  }

  HResult GetDescription(char** description) override {
    *description = nullptr;
    if (lastError_.empty()) return kEFail;
    *description = CryptStrAlloc(lastError_);
    return 0;
  }

 protected:
  virtual ~ServerObjectBase() = default;

  // Runs `body`; an exception becomes a failure code and the description.
  template <class F>
  HResult Guard(F&& body) {
    try {
      body();
      lastError_.clear();
      return 0;
    } catch (const ComError& e) {
      lastError_ = e.what();
      return e.Code();
    } catch (const std::exception& e) {
      lastError_ = e.what();
      return kEFail;
    } catch (...) {
      lastError_ = "Неизвестная ошибка";
      return kEUnexpected;
    }
  }
  // Runs `body` and hands its text out in `*result`.
  template <class F>
  HResult Text(char** result, F&& body) {
    *result = nullptr;
    return Guard([&] { *result = CryptStrAlloc(body()); });
  }

 private:
  std::atomic<uint32_t> refs_{0};
  std::string lastError_;
};

}  // namespace vexa::crypto
