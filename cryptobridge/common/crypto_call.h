#pragma once
// Obtaining a server object of a kind and calling its operations.
//
// The host asks the "xvexa" plug-in modules in its own folder first (the
// class name is the kind's host name), then the object registry; the plug-in
// asks the object registry only. The object registry is the settings store:
// the value "Module" under "Software\Tarmilon\VexaCrypt\CLSID\{class GUID}"
// names the shared library that serves the class (an absolute path; the
// library exports DllGetClassObject as plug-in modules do). When neither
// route gives an object the caller gets EServerUnavailable, never an object
// to call through.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "cryptobridge/common/crypto_kinds.h"
#include "cryptobridge/common/crypto_ops.h"
#include "frame/dispatch_error.h"
#include "frame/variant.h"

namespace vexa::crypto {

inline constexpr std::string_view kCryptoRegistryKey = "Software\\Tarmilon\\VexaCrypt\\CLSID\\";
inline constexpr std::string_view kCryptoRegistryModuleValue = "Module";

// A failure code of the server, with its description (or the system text).
class EServerError : public ComError {
 public:
  using ComError::ComError;
};
// Neither route gave an object of the kind.
class EServerUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One counted reference to the interface of a kind.
class ServerObject {
 public:
  ServerObject() = default;
  ServerObject(CryptoKind kind, void* iface) : kind_(kind), iface_(iface) {}
  ServerObject(ServerObject&& o) noexcept : kind_(o.kind_), iface_(o.iface_) { o.iface_ = nullptr; }
  ServerObject& operator=(ServerObject&& o) noexcept;
  ServerObject(const ServerObject&) = delete;
  ServerObject& operator=(const ServerObject&) = delete;
  ~ServerObject();

  explicit operator bool() const { return iface_ != nullptr; }
  CryptoKind Kind() const { return kind_; }
  void* Interface() const { return iface_; }

 private:
  CryptoKind kind_ = CryptoKind::Signer;
  void* iface_ = nullptr;
};

// Where server objects come from. Empty members use the defaults: the
// process-wide "xvexa" class table of the program's folder and the default
// settings store.
struct ServerSources {
  std::function<void*(std::string_view className, const Guid& iid)> pluginLookup;
  const TSettingsStore* settings = nullptr;
};

// The object of `kind` for `caller` (routes above). Throws
// EServerUnavailable naming the kind when no route gives one.
ServerObject ObtainServerObject(CryptoKind kind, Caller caller, const ServerSources& sources = {});
// The registry route alone: the object, or an empty one (failures are
// swallowed, as the route's contract says).
ServerObject CreateFromRegistry(CryptoKind kind, const TSettingsStore& settings);

// The result of a call: text for text operations, a Boolean for fileExists,
// nothing for the others.
struct CallResult {
  ResultKind kind = ResultKind::None;
  std::string text;
  bool flag = false;
};

// Converts `args` (one per parameter, in server order) to the parameter
// types and calls the operation's slot. A failure code raises EServerError
// with the server's description; a value that does not convert raises the
// frame's DispatchError.
CallResult CallOperation(const ServerObject& object, const OperationSpec& op, const std::vector<Variant>& args);

}  // namespace vexa::crypto
