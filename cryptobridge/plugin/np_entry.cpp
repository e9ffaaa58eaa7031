// npVexaCryptProxy: the library entry points and the instance functions the
// browser calls.

#include <string>
#include <vector>

#include "cryptobridge/plugin/crypto_plugins.h"

// extern "C" keeps the names unmangled, and default visibility keeps them exported, so dlsym finds
// them by their plain names.
#define NP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace vexa::crypto::plugin;

// Remembers the table last filled by NP_GetEntryPoints so that NP_Initialize can add urlnotify to
// it afterwards.
NPPluginFuncs* gPluginFuncs = nullptr;

// The classes are known from the moment the library is loaded.
const bool gRegistered = [] {
  // This runs while the library is being loaded, before any entry point is called, so all six
  // types can be found.
  RegisterCryptoPluginClasses();
  return true;
}();

// pdata holds the TPlugin set by NewInstance. A null instance, or one whose pdata Destroy has
// cleared, gives null, and each forwarder turns that into an error code or a no-op.
TPlugin* InstanceOf(NPP instance) { return instance ? static_cast<TPlugin*>(instance->pdata) : nullptr; }

NPError NewInstance(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                    NPSavedData*) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  try {
    std::vector<std::string> names, values;
    for (int16_t i = 0; i < argc; ++i) {
      // Null arrays or entries become empty strings, so argc alone sets how many pairs are kept.
      names.emplace_back(argn && argn[i] ? argn[i] : "");
      values.emplace_back(argv && argv[i] ? argv[i] : "");
    }
    // The type must match a registered one exactly, case included; the harness shows "zipFile"
    // refused.
    const PluginFactory* factory = FindPluginClass(type ? type : "");
    if (!factory) return NPERR_GENERIC_ERROR;
    // Ownership moves into pdata and stays there until Destroy deletes it.
    instance->pdata = (*factory)(instance, mode, std::move(names), std::move(values)).release();
    return NPERR_NO_ERROR;
  } catch (...) {
    return NPERR_GENERIC_ERROR;
  }
}

NPError Destroy(NPP instance, NPSavedData**) {
  TPlugin* plugin = InstanceOf(instance);
  if (!plugin) return NPERR_INVALID_INSTANCE_ERROR;
  try {
    // pdata is cleared first, so the instance already counts as gone to InstanceOf if the
    // destructor throws.
    instance->pdata = nullptr;
    delete plugin;
    return NPERR_NO_ERROR;
  } catch (...) {
    return NPERR_GENERIC_ERROR;
  }
}

NPError SetWindow(NPP instance, NPWindow* window) {
  TPlugin* p = InstanceOf(instance);
  return p ? p->SetWindow(window) : NPERR_INVALID_INSTANCE_ERROR;
}
NPError NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) {
  TPlugin* p = InstanceOf(instance);
  return p ? p->NewStream(type, stream, seekable, stype) : NPERR_INVALID_INSTANCE_ERROR;
}
NPError DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  TPlugin* p = InstanceOf(instance);
  return p ? p->DestroyStream(stream, reason) : NPERR_INVALID_INSTANCE_ERROR;
}
void StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
  if (TPlugin* p = InstanceOf(instance)) p->StreamAsFile(stream, fname);
}
int32_t WriteReady(NPP instance, NPStream* stream) {
  TPlugin* p = InstanceOf(instance);
  // With no instance, zero bytes are ready; Write below reports -1.
  return p ? p->WriteReady(stream) : 0;
}
int32_t Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
  TPlugin* p = InstanceOf(instance);
  return p ? p->Write(stream, offset, len, buffer) : -1;
}
void Print(NPP instance, NPPrint* print) {
  if (TPlugin* p = InstanceOf(instance)) p->Print(print);
}
void URLNotify(NPP instance, const char* url, NPReason reason, void* data) {
  if (TPlugin* p = InstanceOf(instance)) p->URLNotify(url, reason, data);
}

NPError GetValue(NPP instance, NPPVariable variable, void* value) {
  TPlugin* plugin = InstanceOf(instance);
  if (!plugin) return NPERR_INVALID_INSTANCE_ERROR;
  // Only the scriptable object is served; any other variable, or a null out pointer, is refused.
  if (variable != NPPVpluginScriptableNPObject || !value) return NPERR_GENERIC_ERROR;
  try {
    *static_cast<NPObject**>(value) = plugin->ScriptableObject();
    return NPERR_NO_ERROR;
  } catch (...) {
    return NPERR_GENERIC_ERROR;
  }
}

NPError SetValue(NPP instance, NPNVariable, void*) {
  // A live instance accepts any variable and ignores it.
  return InstanceOf(instance) ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

}  // namespace

NP_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* funcs) {
  if (!funcs) return NPERR_INVALID_FUNCTABLE_ERROR;
  // The major version goes in the high byte and the minor in the low byte: major 0 and minor 19
  // give 19.
  funcs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
  funcs->newp = NewInstance;
  funcs->destroy = Destroy;
  funcs->setwindow = SetWindow;
  funcs->newstream = NewStream;
  funcs->destroystream = DestroyStream;
  funcs->asfile = StreamAsFile;
  funcs->writeready = WriteReady;
  funcs->write = Write;
  funcs->print = Print;
  funcs->event = nullptr;
  funcs->javaClass = nullptr;
  funcs->getvalue = GetValue;
  funcs->setvalue = SetValue;
  // Only the table pointer is kept, so the caller's table must outlive the library's use of it.
  gPluginFuncs = funcs;
  return NPERR_NO_ERROR;
}

// The browser's table; browsers on this platform pass the plug-in's table
// here too, and it is filled as NP_GetEntryPoints fills it.
NP_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser, NPPluginFuncs* funcs) {
  if (!browser) return NPERR_INVALID_FUNCTABLE_ERROR;
  // Only the major version is compared, so any minor is accepted; a browser at 1<<8 has major 1
  // and is refused by a major-0 plug-in.
  if ((browser->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (funcs) NP_GetEntryPoints(funcs);
  SetBrowser(browser);
  // urlnotify is added only for browsers recent enough, and only to a table already handed over.
  // When funcs is null, that is the one from an earlier NP_GetEntryPoints.
  if ((browser->version & 0xFF) >= NPVERS_HAS_NOTIFICATION && gPluginFuncs) gPluginFuncs->urlnotify = URLNotify;
  return NPERR_NO_ERROR;
}

NP_EXPORT NPError NP_Shutdown() {
  // From here on, Need() throws, so script calls fail with "not initialized" instead of using a
  // stale table.
  SetBrowser(nullptr);
  return NPERR_NO_ERROR;
}

// The MIME types browsers of this platform read from the library.
NP_EXPORT const char* NP_GetMIMEDescription() {
  // The text is built once, on the first call, so types registered later never appear in it.
  static const std::string text = [] {
    std::string t;
    // Each type becomes "type::VexaCrypt", joined by ';' with no trailing separator.
    for (const std::string& type : RegisteredMimeTypes()) t += (t.empty() ? "" : ";") + type + "::VexaCrypt";
    return t;
  }();
  return text.c_str();
}
