#pragma once
// The plug-in frame: the class registry by MIME type, plug-in instances
// (TPlugin), the page objects that reach the plug-in (TBrowserObject), the
// conversions between browser values and variants, and the scriptable
// object the browser hands to the page. Everything runs on the browser's
// plug-in thread, one call at a time.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cryptobridge/plugin/npapi.h"
#include "frame/automation.h"
#include "frame/variant.h"

namespace vexa::crypto::plugin {

// The browser's function table, kept by NP_Initialize (null before and
// after NP_Shutdown).
const NPNetscapeFuncs* Browser();
void SetBrowser(const NPNetscapeFuncs* funcs);

class TPlugin {
 public:
  TPlugin(NPP instance, uint16_t mode, std::vector<std::string> argNames, std::vector<std::string> argValues);
  virtual ~TPlugin();
  TPlugin(const TPlugin&) = delete;
  TPlugin& operator=(const TPlugin&) = delete;

  NPP Instance() const { return instance_; }
  uint16_t Mode() const { return mode_; }
  const std::vector<std::string>& ArgNames() const { return argNames_; }
  const std::vector<std::string>& ArgValues() const { return argValues_; }
  // 1 Gecko, 2 Opera, 3 Chrome, 4 other; from the user agent, asked once.
  int BrowserKind();

  // The scriptable object, created on first request; the caller gets one
  // more reference.
  NPObject* ScriptableObject();

  // The published methods and properties scripts reach.
  virtual bool HasMethod(const std::string& name) = 0;
  virtual Variant Invoke(const std::string& name, const std::vector<Variant>& args) = 0;
  virtual bool HasProperty(const std::string&) { return false; }
  virtual Variant GetProperty(const std::string& name);
  virtual void SetProperty(const std::string& name, const Variant& value);

  // Window, stream and print calls; no effect unless a class wants one.
  virtual NPError SetWindow(NPWindow*) { return NPERR_NO_ERROR; }
  virtual NPError NewStream(NPMIMEType, NPStream*, NPBool, uint16_t*) { return NPERR_NO_ERROR; }
  virtual NPError DestroyStream(NPStream*, NPReason) { return NPERR_NO_ERROR; }
  virtual void StreamAsFile(NPStream*, const char*) {}
  virtual int32_t WriteReady(NPStream*) { return 0x0FFFFFFF; }
  virtual int32_t Write(NPStream*, int32_t, int32_t len, void*) { return len; }
  virtual void Print(NPPrint*) {}
  virtual void URLNotify(const char*, NPReason, void*) {}

 private:
  NPP instance_;
  uint16_t mode_;
  std::vector<std::string> argNames_;
  std::vector<std::string> argValues_;
  NPObject* scriptable_ = nullptr;
  int browserKind_ = 0;
};

using PluginFactory = std::function<std::unique_ptr<TPlugin>(NPP, uint16_t, std::vector<std::string>,
                                                             std::vector<std::string>)>;
// Adds a class for `mimeType`; an empty factory fails with
// "NIL plugin class not allowed".
void RegisterPluginClass(const std::string& mimeType, PluginFactory factory);
// The class registered last for `mimeType` (byte for byte), or null.
const PluginFactory* FindPluginClass(const std::string& mimeType);
// The registered MIME types in registration order.
std::vector<std::string> RegisteredMimeTypes();

// A page object reaching the plug-in; holds one browser reference.
class TBrowserObject : public AutomationObject {
 public:
  TBrowserObject(NPP npp, NPObject* object);
  ~TBrowserObject() override;
  NPObject* Object() const { return object_; }

  Variant Evaluate(const std::string& script);
  Variant Get(const std::string& name);
  void Set(const std::string& name, const Variant& value);
  void Remove(const std::string& name);
  Variant Call(const std::string& name, const std::vector<Variant>& args);
  Variant CallDefault(const std::vector<Variant>& args);

 private:
  NPP npp_;
  NPObject* object_;
};

// Browser value -> variant (strings are UTF-8; objects become TBrowserObject).
Variant FromBrowser(NPP npp, const NPVariant& value);
// Variant -> browser value (strings copied into browser memory). Throws
// "Unsupported variant type: %d" for values the browser cannot hold.
void ToBrowser(const Variant& value, NPVariant& out);
// The browser object a variant carries; "Can't create an object from a NULL
// variant." or "Variant is not an object." otherwise.
NPObject* ObjectOf(const Variant& value);

}  // namespace vexa::crypto::plugin
