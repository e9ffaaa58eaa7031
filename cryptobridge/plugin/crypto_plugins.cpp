/*
 * Publishes each crypto kind's operations as scriptable plug-in methods. The constructor asks for
 * the kind's server object once and, if that throws, keeps the message so that each later call
 * reports it. Find matches a name exactly first, then case-insensitively. Invoke prepares the
 * arguments, calls the operation, and turns text or Boolean results into variants.
 * RegisterCryptoPluginClasses adds one factory per kind under its MIME type.
 */
#include "cryptobridge/plugin/crypto_plugins.h"

#include "base/utf8.h"

namespace vexa::crypto::plugin {

TCryptoPlugin::TCryptoPlugin(CryptoKind kind, NPP instance, uint16_t mode, std::vector<std::string> argNames,
                             std::vector<std::string> argValues)
    : TPlugin(instance, mode, std::move(argNames), std::move(argValues)), kind_(kind) {
  // A failure here still leaves a usable instance: HasMethod keeps answering, and Invoke raises
  // the kept message.
  try {
    server_ = ObtainServerObject(kind, Caller::Plugin);
  } catch (const std::exception& e) {
    serverError_ = e.what();
  }
}

const OperationSpec* TCryptoPlugin::Find(const std::string& name) const {
  // The exact lookup runs first, so the case-insensitive scan only decides names written in
  // another case. Among several such matches, the first in OperationsOf order wins.
  if (const OperationSpec* op = FindOperation(kind_, name, Caller::Plugin)) return op;
  // Scripts may write a method name in another case, as they may for
  // published methods of the other platform.
  for (const OperationSpec* op : OperationsOf(kind_, Caller::Plugin))
    if (SameText(op->name, name)) return op;
  return nullptr;
}

bool TCryptoPlugin::HasMethod(const std::string& name) { return Find(name) != nullptr; }

Variant TCryptoPlugin::Invoke(const std::string& name, const std::vector<Variant>& args) {
  const OperationSpec* op = Find(name);
  // The name is checked before the server, so a server-less instance still reports unknown methods
  // as not found.
  if (!op) throw std::runtime_error("Метод " + name + " не найден");
  if (!server_) throw std::runtime_error(serverError_);
  std::vector<Variant> values = PreparePluginArgs(*op, args);
  // signURI never raises: a failure comes back as the message string and success as void, whatever
  // the call returned.
  if (std::string_view(op->name) == "signURI") {
    try {
      CallOperation(server_, *op, values);
      return Variant();
    } catch (const std::exception& e) {
      return Variant(std::string(e.what()));
    }
  }
  CallResult r = CallOperation(server_, *op, values);
  if (r.kind == ResultKind::Text) return Variant(r.text);
  if (r.kind == ResultKind::Bool) return Variant(r.flag);
  // Other result kinds reach the script as void, as regSetValue does in the harness.
  return Variant();
}

namespace {

template <class T>
PluginFactory Factory() {
  // The factory returns unique_ptr<TPlugin>, so the registry holds a single callable type for all
  // six classes.
  return [](NPP instance, uint16_t mode, std::vector<std::string> names, std::vector<std::string> values) {
    return std::unique_ptr<TPlugin>(new T(instance, mode, std::move(names), std::move(values)));
  };
}

}  // namespace

void RegisterCryptoPluginClasses() {
  // Repeat calls are no-ops. The order below is the order NP_GetMIMEDescription lists the types.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPluginClass(KindInfo(CryptoKind::Signer).mimeType, Factory<Tsigner>());
  RegisterPluginClass(KindInfo(CryptoKind::Checker).mimeType, Factory<Tchecker>());
  RegisterPluginClass(KindInfo(CryptoKind::Zipfile).mimeType, Factory<Tzipfile>());
  RegisterPluginClass(KindInfo(CryptoKind::Helper).mimeType, Factory<Thelper>());
  RegisterPluginClass(KindInfo(CryptoKind::Cryptor).mimeType, Factory<TCryptor>());
  RegisterPluginClass(KindInfo(CryptoKind::Enroll).mimeType, Factory<TEnroll>());
}

}  // namespace vexa::crypto::plugin
