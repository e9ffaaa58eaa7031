#pragma once
// The six crypto plug-in classes. Each holds the server object of its kind
// (through the object registry) and publishes that kind's operations as
// methods: positional arguments, missing ones taking the plug-in defaults.
// The checker's path properties are reached only through their Get_ and
// Set_ methods; signURI answers a failure with its message instead of
// raising it. When no server object could be had, every call fails with
// the reason.

#include "cryptobridge/common/crypto_call.h"
#include "cryptobridge/plugin/np_plugin.h"

namespace vexa::crypto::plugin {

class TCryptoPlugin : public TPlugin {
 public:
  TCryptoPlugin(CryptoKind kind, NPP instance, uint16_t mode, std::vector<std::string> argNames,
                std::vector<std::string> argValues);

  bool HasMethod(const std::string& name) override;
  Variant Invoke(const std::string& name, const std::vector<Variant>& args) override;

 private:
  const OperationSpec* Find(const std::string& name) const;

  CryptoKind kind_;
  ServerObject server_;
  std::string serverError_;
};

#define VEXA_CRYPTO_PLUGIN_CLASS(Name, Kind)                                                              \
  class Name : public TCryptoPlugin {                                                                     \
   public:                                                                                                \
    Name(NPP instance, uint16_t mode, std::vector<std::string> names, std::vector<std::string> values)    \
        : TCryptoPlugin(CryptoKind::Kind, instance, mode, std::move(names), std::move(values)) {}         \
  };
VEXA_CRYPTO_PLUGIN_CLASS(Tsigner, Signer)
VEXA_CRYPTO_PLUGIN_CLASS(Tchecker, Checker)
VEXA_CRYPTO_PLUGIN_CLASS(Tzipfile, Zipfile)
VEXA_CRYPTO_PLUGIN_CLASS(Thelper, Helper)
VEXA_CRYPTO_PLUGIN_CLASS(TCryptor, Cryptor)
VEXA_CRYPTO_PLUGIN_CLASS(TEnroll, Enroll)
#undef VEXA_CRYPTO_PLUGIN_CLASS

// Fills the class registry in the order signer, checker, zipfile, helper,
// cryptor, enroll (once; the library calls it when loaded).
void RegisterCryptoPluginClasses();

}  // namespace vexa::crypto::plugin
