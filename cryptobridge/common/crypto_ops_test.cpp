/*
 * Tests the operation table end to end against echo servers. Each echo reply joins the operation
 * name and the arguments it received with '|', so every expected string shows exactly which values
 * reached the server. HostCall builds arguments from a name-to-value map, as a native-messaging
 * request would, and PluginCall builds them from positional values, as a script would. Both then
 * dispatch through CallOperation. The cases cover differing defaults, type conversion, rejecting
 * strings that hold a NUL, which caller offers which operation, slot numbering, server failure
 * descriptions and finding a server object through settings.
 */
#include "cryptobridge/common/crypto_ops.h"

#include <gtest/gtest.h>

#include <map>

#include "base/settings.h"
#include "base/testing/test_files.h"
#include "cryptobridge/common/crypto_call.h"
#include "cryptobridge/testserver/echo_servers.h"
#include "base/testing/test_locations.h"

namespace vexa::crypto {
namespace {

ServerObject Echo(CryptoKind kind) {
  // Signer and Checker have their own echo servers; every other kind falls back to the echo
  // helper.
  IVexaUnknown* o = kind == CryptoKind::Signer    ? static_cast<IVexaUnknown*>(testserver::NewEchoSigner())
                    : kind == CryptoKind::Checker ? static_cast<IVexaUnknown*>(testserver::NewEchoChecker())
                                                  : static_cast<IVexaUnknown*>(testserver::NewEchoHelper());
  void* iface = nullptr;
  // The object is queried for the kind's interface identifier, and ServerObject is built from the
  // interface pointer this returns.
  EXPECT_EQ(o->QueryInterface(KindInfo(kind).iid, &iface), 0);
  return ServerObject(kind, iface);
}

std::string HostCall(CryptoKind kind, const char* name, std::map<std::string, Variant> fields) {
  const OperationSpec* op = FindOperation(kind, name, Caller::Host);
  EXPECT_TRUE(op) << name;
  // Answers nullopt for names absent from the map, so PrepareHostArgs applies the host defaults.
  HostArgs args = PrepareHostArgs(*op, [&](std::string_view n) -> std::optional<Variant> {
    auto it = fields.find(std::string(n));
    if (it == fields.end()) return std::nullopt;
    return it->second;
  });
  // A missing required field fails the test, so each host call here supplies every required
  // parameter.
  EXPECT_TRUE(args.missing.empty());
  return CallOperation(Echo(kind), *op, args.values).text;
}

std::string PluginCall(CryptoKind kind, const char* name, std::vector<Variant> given) {
  const OperationSpec* op = FindOperation(kind, name, Caller::Plugin);
  EXPECT_TRUE(op) << name;
  return CallOperation(Echo(kind), *op, PreparePluginArgs(*op, given)).text;
}

TEST(CryptoOps, HostAndPluginDefaultsDiffer) {
  using K = CryptoKind;
  // The host fills validate with true and the plug-in with false; both leave tssUrl empty, hence
  // the trailing '|'.
  EXPECT_EQ(HostCall(K::Signer, "signFile", {{"filePath", "f"}, {"sigFilePath", "s"}, {"signer", "me"}}),
            "signFile|f|s|me|true|");
  EXPECT_EQ(PluginCall(K::Signer, "signFile", {"f", "s", "me"}), "signFile|f|s|me|false|");
  EXPECT_EQ(HostCall(K::Helper, "copyFiles", {{"srcFileMask", "a*"}, {"destPath", "d"}}), "copyFiles|a*|d|false");
  EXPECT_EQ(PluginCall(K::Helper, "copyFiles", {"a*", "d"}), "copyFiles|a*|d|true");
  EXPECT_EQ(HostCall(K::Signer, "selectCertificate", {}), "selectCertificate|Выберите сертификат ключа ЭП||");
  EXPECT_EQ(PluginCall(K::Signer, "selectCertificate", {}), "selectCertificate|||");
  // No arguments at all: the plug-in passes every default.
  EXPECT_EQ(PluginCall(K::Signer, "signURI", {}), "");
  // The plug-in passes empty strings for the required paths, and both Booleans default to true.
  EXPECT_EQ(PluginCall(K::Checker, "testSign", {}), "testSign||||true|true");
}

TEST(CryptoOps, ConvertsArgumentsToParameterTypes) {
  using K = CryptoKind;
  // Numbers and Booleans become text; a non-zero number is true; a number text is an integer.
  EXPECT_EQ(PluginCall(K::Signer, "signFile", {Variant(12), Variant(true), Variant(2.5), Variant(7)}),
            "signFile|12|True|2.5|true|");
  // The integer 0 becomes false for nameOnly, and the text "3" becomes the Int 3 for certIndex.
  EXPECT_EQ(PluginCall(K::Checker, "extractSignerName", {"s", Variant(0), Variant("3")}),
            "extractSignerName|s|false|3");
  // The text "maybe" is no Boolean for nameOnly, so the call throws before reaching the server.
  EXPECT_THROW(PluginCall(K::Checker, "extractSignerName", {"s", Variant("maybe")}), DispatchError);
}

TEST(CryptoOps, AStringWithANulNeverReachesTheServer) {
  // The server takes C strings: "/etc/passwd\0.x" would arrive as /etc/passwd.
  const std::string cut("/etc/passwd\0.x", 14);
  try {
    PluginCall(CryptoKind::Helper, "copyFiles", {"a", Variant(cut)});
    FAIL() << "a NUL was passed on";
  } catch (const DispatchError& e) {
    // The message names the parameter that held the NUL, destPath.
    EXPECT_STREQ(e.what(), "Значение \"destPath\" содержит нулевой символ");
  }
  // The host route rejects the same string.
  EXPECT_THROW(HostCall(CryptoKind::Helper, "getString", {{"path", Variant(cut)}}), DispatchError);
}

TEST(CryptoOps, EachCallerOffersItsOwnOperations) {
  using K = CryptoKind;
  EXPECT_FALSE(FindOperation(K::Signer, "signFileWithPfx", Caller::Host));
  EXPECT_TRUE(FindOperation(K::Signer, "signFileWithPfx", Caller::Plugin));
  EXPECT_TRUE(FindOperation(K::Checker, "extractSignerUID", Caller::Host));
  EXPECT_FALSE(FindOperation(K::Checker, "extractSignerUID", Caller::Plugin));
  EXPECT_FALSE(FindOperation(K::Checker, "Get_tslFilePath", Caller::Host));
  EXPECT_FALSE(FindOperation(K::Signer, "SIGNFILE", Caller::Host));  // exact case
  // A plug-in-only getter with no parameters; the echo checker answers with a fixed path.
  EXPECT_EQ(PluginCall(K::Checker, "Get_tslFilePath", {}), "echo.tsl");
  // Slots follow the interface order without gaps.
  for (K kind : {K::Signer, K::Checker, K::Zipfile, K::Helper, K::Cryptor, K::Enroll}) {
    // Each kind's rows must start at slot 7 and rise by one in table order.
    int slot = 7;
    for (const OperationSpec& op : CryptoOperations())
      if (op.kind == kind) {
        EXPECT_EQ(op.slot, slot++) << op.name;
      }
  }
}

TEST(CryptoOps, ServerFailureCarriesTheServersDescription) {
  const OperationSpec* op = FindOperation(CryptoKind::Helper, "getString", Caller::Host);
  try {
    // The echo helper fails on the input "fail"; the exception carries the server's description
    // and its code, kEFail.
    CallOperation(Echo(CryptoKind::Helper), *op, {Variant("fail")});
    FAIL();
  } catch (const EServerError& e) {
    EXPECT_STREQ(e.what(), "отказ сервера: getString");
    EXPECT_EQ(e.Code(), kEFail);
  }
}

TEST(CryptoOps, NoServerObjectIsAClearError) {
  // A fresh folder gives empty settings, and the source lambda returns null for everything, so no
  // route can produce an object.
  std::string folder = testing::FreshFolder("crypto_no_server");
  TSettingsStore settings(folder + "/user.ini", folder + "/machine.ini");
  ServerSources none{[](std::string_view, const Guid&) -> void* { return nullptr; }, &settings};
  try {
    ObtainServerObject(CryptoKind::Cryptor, Caller::Host, none);
    FAIL();
  } catch (const EServerUnavailable& e) {
    // The unavailability message names the kind by its host name.
    EXPECT_NE(std::string(e.what()).find("cryptor"), std::string::npos);
  }
  // A registered module path that is not absolute is not looked for.
  settings.SetValue(std::string(kCryptoRegistryKey) + FormatGuid(KindInfo(CryptoKind::Helper).clsid),
                    kCryptoRegistryModuleValue, "echo/echocrypt.so");
  // A relative module path is refused outright.
  EXPECT_FALSE(CreateFromRegistry(CryptoKind::Helper, settings));
  settings.SetValue(std::string(kCryptoRegistryKey) + FormatGuid(KindInfo(CryptoKind::Helper).clsid),
                    kCryptoRegistryModuleValue, vexa::testing::Location("CRYPTO_BIN_DIR") + "/echo/echocrypt.so");
  ServerObject helper = CreateFromRegistry(CryptoKind::Helper, settings);
  ASSERT_TRUE(helper);
  EXPECT_EQ(CallOperation(helper, *FindOperation(CryptoKind::Helper, "tempFolder", Caller::Plugin), {Variant("x")}).text,
            "tempFolder|x");
  // The module serves no cryptor: the registry route gives nothing.
  settings.SetValue(std::string(kCryptoRegistryKey) + FormatGuid(KindInfo(CryptoKind::Cryptor).clsid),
                    kCryptoRegistryModuleValue, vexa::testing::Location("CRYPTO_BIN_DIR") + "/echo/echocrypt.so");
  // Loading the module is not enough: it must also make the requested kind.
  EXPECT_FALSE(CreateFromRegistry(CryptoKind::Cryptor, settings));
}

}  // namespace
}  // namespace vexa::crypto
