// The plug-in library driven as a browser drives it: loaded, handed a
// browser function table, asked for instances by MIME type and called
// through the scripting interface. The object registry names the echo
// servers, so each call shows what the plug-in passed.

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "base/settings.h"
#include "base/testing/test_files.h"
#include "cryptobridge/host/run_proxy_for_test.h"
#include "cryptobridge/common/crypto_call.h"
#include "cryptobridge/plugin/np_plugin.h"
#include "base/testing/test_locations.h"

namespace vexa::crypto::plugin {
namespace {

// The browser's side.
std::map<std::string, std::unique_ptr<std::string>> gIds;
// Set by the plug-in through setexception; Call clears it before each invocation and reads it
// afterwards.
std::string gException;

NPIdentifier GetId(const NPUTF8* name) {
  // Interning means the same name always yields the same pointer, which NPAPI requires of
  // identifiers. The unique_ptr keeps each string's address fixed as the map grows.
  auto& slot = gIds[name];
  if (!slot) slot = std::make_unique<std::string>(name);
  return slot.get();
}
// The copy is malloc'd; the plug-in frees it through memfree, which is free here, so the
// allocators match.
NPUTF8* Utf8FromId(NPIdentifier id) { return strdup(static_cast<std::string*>(id)->c_str()); }
NPObject* CreateObject(NPP npp, NPClass* cls) {
  // With no allocate callback, a zeroed bare NPObject is used instead. Either way, the new object
  // starts with one reference.
  NPObject* o = cls->allocate ? cls->allocate(npp, cls) : static_cast<NPObject*>(std::calloc(1, sizeof(NPObject)));
  o->_class = cls;
  o->referenceCount = 1;
  return o;
}
NPObject* Retain(NPObject* o) {
  ++o->referenceCount;
  return o;
}
void Release(NPObject* o) {
  if (--o->referenceCount == 0) {
    // At zero references, the class's deallocate runs if it has one; otherwise the memory goes
    // back with free.
    if (o->_class && o->_class->deallocate) o->_class->deallocate(o);
    else std::free(o);
  }
}
void ReleaseValue(NPVariant* v) {
  // Strings from the plug-in were allocated through memalloc (malloc here), so free matches them.
  // Values built by Str point at literals and are never passed here.
  if (v->type == NPVariantType_String) std::free(const_cast<NPUTF8*>(v->value.stringValue.UTF8Characters));
  if (v->type == NPVariantType_Object) Release(v->value.objectValue);
  v->type = NPVariantType_Void;
}

// Members not set here stay null, so the plug-in can use only these browser services in the tests.
NPNetscapeFuncs BrowserFuncs(uint16_t version) {
  NPNetscapeFuncs f{};
  f.size = sizeof f;
  f.version = version;
  // This agent contains "Gecko" but neither "Opera" nor "Chrome", so BrowserKind reports 1.
  f.uagent = [](NPP) { return "Mozilla/5.0 (X11; Linux x86_64; rv:52.0) Gecko/20100101 Firefox/52.0"; };
  f.memalloc = [](uint32_t n) { return std::malloc(n); };
  f.memfree = [](void* p) { std::free(p); };
  f.getstringidentifier = GetId;
  // Every identifier here comes from GetId, so each one is a string identifier.
  f.identifierisstring = [](NPIdentifier) { return true; };
  f.utf8fromidentifier = Utf8FromId;
  f.createobject = CreateObject;
  f.retainobject = Retain;
  f.releaseobject = Release;
  f.releasevariantvalue = ReleaseValue;
  f.setexception = [](NPObject*, const NPUTF8* message) { gException = message; };
  return f;
}

NPVariant Str(const char* s) {
  NPVariant v{};
  v.type = NPVariantType_String;
  v.value.stringValue = {s, static_cast<uint32_t>(std::strlen(s))};
  return v;
}

class PluginHarness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder is named by process id, so concurrent test processes never share settings.
    testing::OwnSettings(vexa::testing::FreshFolder("crypto_plugin_" + std::to_string(getpid())));
  }
  void SetUp() override {
    // Only signer, checker and helper are pointed at the echo module. Cryptor instances therefore
    // exist, but their calls fail with the server error.
    for (CryptoKind k : {CryptoKind::Signer, CryptoKind::Checker, CryptoKind::Helper})
      TSettingsStore::Default().Write(SettingsScope::User,
                                      std::string(kCryptoRegistryKey) + FormatGuid(KindInfo(k).clsid),
                                      kCryptoRegistryModuleValue, vexa::testing::Location("CRYPTO_BIN_DIR") + "/echo/echocrypt.so");
    // The library is opened in each test and closed in TearDown.
    lib_ = dlopen((vexa::testing::Location("CRYPTO_BIN_DIR") + "/npVexaCryptProxy.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib_) << dlerror();
    getEntryPoints_ = reinterpret_cast<NPError (*)(NPPluginFuncs*)>(dlsym(lib_, "NP_GetEntryPoints"));
    initialize_ = reinterpret_cast<NPError (*)(NPNetscapeFuncs*, NPPluginFuncs*)>(dlsym(lib_, "NP_Initialize"));
    shutdown_ = reinterpret_cast<NPError (*)()>(dlsym(lib_, "NP_Shutdown"));
    ASSERT_TRUE(getEntryPoints_ && initialize_ && shutdown_);
    plugin_.size = sizeof plugin_;
    // Entry points are fetched first and NP_Initialize gets a null table. This checks that
    // urlnotify still lands in plugin_ through the remembered table.
    ASSERT_EQ(getEntryPoints_(&plugin_), NPERR_NO_ERROR);
    ASSERT_EQ(initialize_(&browser_, nullptr), NPERR_NO_ERROR);
  }
  void TearDown() override {
    // The page's reference goes first; destroy then drops the plug-in's own reference in ~TPlugin.
    for (auto& [npp, obj] : instances_) {
      Release(obj);
      EXPECT_EQ(plugin_.destroy(npp.get(), nullptr), NPERR_NO_ERROR);
    }
    instances_.clear();
    // A failed SetUp can leave the function pointers null, so each is checked before use.
    if (shutdown_) {
      EXPECT_EQ(shutdown_(), NPERR_NO_ERROR);
    }
    if (lib_) dlclose(lib_);
  }

  // The page's object for an embed of `mime`.
  NPObject* Embed(const char* mime) {
    // The NPP_t lives on the heap so its address stays valid while instances_ grows; the plug-in
    // keeps that pointer in instance_.
    auto npp = std::make_unique<NPP_t>();
    char name[] = "type";
    char* argn[] = {name};
    char* argv[] = {const_cast<char*>(mime)};
    // Mode 1 and one argument named "type", as an embed tag would pass them.
    EXPECT_EQ(plugin_.newp(const_cast<char*>(mime), npp.get(), 1, 1, argn, argv, nullptr), NPERR_NO_ERROR);
    NPObject* obj = nullptr;
    EXPECT_EQ(plugin_.getvalue(npp.get(), NPPVpluginScriptableNPObject, &obj), NPERR_NO_ERROR);
    instances_.emplace_back(std::move(npp), obj);
    return obj;
  }

  // Calls `method` and gives the result as text ("true"/"false" for
  // Booleans, "<void>" for none), or "!" and the exception's message.
  std::string Call(NPObject* obj, const char* method, std::vector<NPVariant> args = {}) {
    gException.clear();
    NPVariant result{};
    // invoke answers true even when the plug-in raised a script exception, so handled is expected
    // in every case.
    bool handled = obj->_class->invoke(obj, GetId(method), args.data(), static_cast<uint32_t>(args.size()), &result);
    EXPECT_TRUE(handled);
    std::string out;
    // A pending exception takes precedence over whatever result was written.
    if (!gException.empty()) out = "!" + gException;
    else if (result.type == NPVariantType_String)
      out.assign(result.value.stringValue.UTF8Characters, result.value.stringValue.UTF8Length);
    else if (result.type == NPVariantType_Bool) out = result.value.boolValue ? "true" : "false";
    else if (result.type == NPVariantType_Void) out = "<void>";
    // This frees the plug-in's string through the table's matching free.
    ReleaseValue(&result);
    return out;
  }

  void* lib_ = nullptr;
  NPError (*getEntryPoints_)(NPPluginFuncs*) = nullptr;
  NPError (*initialize_)(NPNetscapeFuncs*, NPPluginFuncs*) = nullptr;
  NPError (*shutdown_)() = nullptr;
  NPPluginFuncs plugin_{};
  // Major 0, minor 19: accepted by the major check and recent enough for URL notification.
  NPNetscapeFuncs browser_ = BrowserFuncs((0 << 8) | 19);
  std::vector<std::pair<std::unique_ptr<NPP_t>, NPObject*>> instances_;
};

TEST_F(PluginHarness, EntryPointsCheckTheirTables) {
  EXPECT_EQ(getEntryPoints_(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  // 19 is (0 << 8) | 19 from NP_GetEntryPoints.
  EXPECT_EQ(plugin_.version, 19);
  // urlnotify is present because NP_Initialize in SetUp found a browser minor version of at least
  // NPVERS_HAS_NOTIFICATION.
  EXPECT_TRUE(plugin_.newp && plugin_.getvalue && plugin_.setvalue && plugin_.urlnotify);
  EXPECT_EQ(plugin_.event, nullptr);
  EXPECT_EQ(initialize_(nullptr, nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  // Major 1 exceeds the plug-in's major version.
  NPNetscapeFuncs versionOne = BrowserFuncs(1 << 8);
  EXPECT_EQ(initialize_(&versionOne, nullptr), NPERR_INCOMPATIBLE_VERSION_ERROR);
  auto mimes = reinterpret_cast<const char* (*)()>(dlsym(lib_, "NP_GetMIMEDescription"));
  ASSERT_TRUE(mimes);
  // The order follows RegisterCryptoPluginClasses.
  EXPECT_STREQ(mimes(),
               "tarmilon/x-vexaCrypt-signer::VexaCrypt;tarmilon/x-vexaCrypt-checker::VexaCrypt;"
               "tarmilon/x-vexaCrypt-zipfile::VexaCrypt;tarmilon/x-vexaCrypt-helper::VexaCrypt;"
               "tarmilon/x-vexaCrypt-cryptor::VexaCrypt;tarmilon/x-vexaCrypt-enroll::VexaCrypt");
}

TEST_F(PluginHarness, InstancesComeOnlyForRegisteredTypes) {
  NPP_t npp{};
  // The types refused are a case variant of a registered one, an unregistered one, and the empty
  // string.
  for (const char* mime : {"tarmilon/x-vexaCrypt-zipFile", "text/html", ""})
    EXPECT_EQ(plugin_.newp(const_cast<char*>(mime), &npp, 1, 0, nullptr, nullptr, nullptr), NPERR_GENERIC_ERROR);
  EXPECT_EQ(plugin_.getvalue(nullptr, NPPVpluginScriptableNPObject, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(plugin_.setvalue(nullptr, 0, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  NPObject* signer = Embed("tarmilon/x-vexaCrypt-signer");
  NPP owner = instances_.back().first.get();
  EXPECT_EQ(plugin_.setvalue(owner, 0, nullptr), NPERR_NO_ERROR);
  int dummy = 0;
  // Variable 1 is not NPPVpluginScriptableNPObject, so a live instance still refuses it.
  EXPECT_EQ(plugin_.getvalue(owner, static_cast<NPPVariable>(1), &dummy), NPERR_GENERIC_ERROR);
  EXPECT_TRUE(signer->_class->hasMethod(signer, GetId("signFile")));
  // The signer has no operation of this name, not even case-insensitively.
  EXPECT_FALSE(signer->_class->hasMethod(signer, GetId("extractSignerUID")));
}

TEST_F(PluginHarness, MethodsTakePositionalArgumentsAndPluginDefaults) {
  NPObject* signer = Embed("tarmilon/x-vexaCrypt-signer");
  // The echo server answers with the operation name and its arguments joined by '|'. The fourth
  // argument was not given, so it takes its plug-in default and shows as false.
  EXPECT_EQ(Call(signer, "signFile", {Str("f"), Str("s"), Str("me")}), "signFile|f|s|me|false|");
  // With no arguments, every position takes its default.
  EXPECT_EQ(Call(signer, "signFile"), "signFile||||false|");
  EXPECT_EQ(Call(signer, "selectCertificate"), "selectCertificate|||");
  EXPECT_EQ(Call(signer, "signFileWithPfx", {Str("a"), Str("b")}), "signFileWithPfx|a|b||");
  NPVariant number{};
  number.type = NPVariantType_Int32;
  number.value.intValue = 5;
  // An Int32 5 passes through as a number and comes back as "5".
  EXPECT_EQ(Call(signer, "hashFile", {number}), "hashFile|5|");

  NPObject* helper = Embed("tarmilon/x-vexaCrypt-helper");
  EXPECT_EQ(Call(helper, "copyFiles", {Str("a*"), Str("d")}), "copyFiles|a*|d|true");
  // Boolean results reach the script as Booleans.
  EXPECT_EQ(Call(helper, "fileExists", {Str("yes")}), "true");
  EXPECT_EQ(Call(helper, "fileExists", {Str("no")}), "false");
  EXPECT_EQ(Call(helper, "regSetValue", {Str("k"), Str("n"), Str("v")}), "<void>");
  // Non-Latin text goes both ways as UTF-8.
  EXPECT_EQ(Call(helper, "getString", {Str("Привет, мир")}), "getString|Привет, мир");
}

TEST_F(PluginHarness, CheckerPathsAreMethodsNotProperties) {
  NPObject* checker = Embed("tarmilon/x-vexaCrypt-checker");
  EXPECT_TRUE(checker->_class->hasMethod(checker, GetId("testSign")));
  EXPECT_FALSE(checker->_class->hasProperty(checker, GetId("tslFilePath")));
  EXPECT_EQ(Call(checker, "Get_tslFilePath"), "echo.tsl");
  // The Get that follows shows that the server object keeps the value between calls on the same
  // instance.
  EXPECT_EQ(Call(checker, "Set_tslFilePath", {Str("C:\\lists\\tsl.xml")}), "<void>");
  EXPECT_EQ(Call(checker, "Get_tslFilePath"), "C:\\lists\\tsl.xml");
  EXPECT_EQ(Call(checker, "testSign"), "testSign||||true|true");
}

TEST_F(PluginHarness, FailuresBecomeScriptExceptionsExceptForSignURI) {
  NPObject* helper = Embed("tarmilon/x-vexaCrypt-helper");
  // A thrown failure becomes a script exception, shown as "!" followed by the message.
  EXPECT_EQ(Call(helper, "getString", {Str("fail")}), "!отказ сервера: getString");
  NPObject* signer = Embed("tarmilon/x-vexaCrypt-signer");
  // The same kind of failure from signURI comes back as a plain string, with no exception.
  EXPECT_EQ(Call(signer, "signURI", {Str("fail")}), "отказ сервера: signURI");
  EXPECT_EQ(Call(signer, "signURI", {Str("u")}), "<void>");
  // A value that does not convert.
  NPVariant obj{};
  obj.type = NPVariantType_Object;
  obj.value.objectValue = signer;
  // The object argument arrives as a TBrowserObject, and the call refuses it as a type mismatch.
  EXPECT_EQ(Call(signer, "hashFile", {obj}), "!Несоответствие типа.");
  // The echo module serves no cryptor: the instance exists, its calls say why they cannot work.
  NPObject* cryptor = Embed("tarmilon/x-vexaCrypt-cryptor");
  std::string r = Call(cryptor, "crypt", {Str("a"), Str("b"), Str("c")});
  // rfind at position 0 tests that the text starts with the prefix.
  EXPECT_EQ(r.rfind("!Объект cryptor", 0), 0u) << r;
}

TEST(PluginFrame, RegistryAndConversionRefuseWhatTheyCannotTake) {
  try {
    // An empty factory is refused at registration, not at lookup.
    RegisterPluginClass("x/y", nullptr);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "NIL plugin class not allowed");
  }
  NPVariant out{};
  try {
    // A function variant has no browser form; VarTypeNumber reports it as 9.
    ToBrowser(Variant(MakeScriptFunction([](const std::vector<Variant>&) { return Variant(); })), out);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unsupported variant type: 9");
  }
  // Null counts as nothing and is refused before the type test.
  EXPECT_THROW(ObjectOf(Variant::Null()), std::runtime_error);
  try {
    // A string is neither nothing nor an object, so the second message is expected.
    ObjectOf(Variant("text"));
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Variant is not an object.");
  }
}

}  // namespace
}  // namespace vexa::crypto::plugin
