/*
 * Connects plug-in instances to NPAPI scripting in both directions. It keeps the browser table set
 * by SetBrowser and a list of MIME type factories. Each TPlugin lazily creates one ScriptObject
 * through the browser with gScriptClass. Its callbacks forward method and property calls to the
 * plug-in, convert values with FromBrowser and ToBrowser, and turn C++ exceptions into script
 * exceptions. TBrowserObject goes the other way: it holds a retained page object and asks the
 * browser to evaluate, read, write, remove and invoke on it. Need() makes each browser-dependent
 * path throw while no table is set.
 */
#include "cryptobridge/plugin/np_plugin.h"

#include <cstring>

#include "frame/typelib.h"

namespace vexa::crypto::plugin {

namespace {

// Set by NP_Initialize and cleared by NP_Shutdown; null means no browser service may be used.
const NPNetscapeFuncs* gBrowser = nullptr;

struct RegistryEntry {
  std::string mimeType;
  PluginFactory factory;
};
std::vector<RegistryEntry>& Registry() {
  // A function-local static is constructed on first use, so registration from another file's
  // static initializer finds it ready.
  static std::vector<RegistryEntry> entries;
  return entries;
}

const NPNetscapeFuncs& Need() {
  if (!gBrowser) throw std::runtime_error("Модуль не инициализирован браузером");
  return *gBrowser;
}

std::string NameOf(NPIdentifier id) {
  const NPNetscapeFuncs& b = Need();
  NPUTF8* text = b.utf8fromidentifier(id);
  std::string name = text ? text : "";
  // The name is copied before the browser's buffer is freed through the browser's own memfree.
  if (text) b.memfree(text);
  return name;
}

NPIdentifier Id(const std::string& name) { return Need().getstringidentifier(name.c_str()); }

void SetException(NPObject* obj, const std::string& message) {
  // With no browser, or no setexception, the message is dropped and the call still counts as
  // handled.
  if (gBrowser && gBrowser->setexception) gBrowser->setexception(obj, message.c_str());
}

// The scriptable object handed to the page: forwards to its instance.
struct ScriptObject {
  // base must stay the first member: every callback casts NPObject* to ScriptObject*, which is
  // valid only because base sits at offset zero.
  NPObject base;
  TPlugin* plugin;
};

TPlugin* PluginOf(NPObject* obj) { return reinterpret_cast<ScriptObject*>(obj)->plugin; }

NPObject* Allocate(NPP npp, NPClass*) {
  auto* o = new ScriptObject{};
  // pdata may not be set yet at this point; ScriptableObject overwrites plugin with this right
  // after creation.
  o->plugin = npp ? static_cast<TPlugin*>(npp->pdata) : nullptr;
  return &o->base;
}
void Deallocate(NPObject* obj) { delete reinterpret_cast<ScriptObject*>(obj); }
// After invalidation, calls fail through Guarded with the "closed" message, and HasMethod and
// HasProperty answer false.
void Invalidate(NPObject* obj) { reinterpret_cast<ScriptObject*>(obj)->plugin = nullptr; }

template <class F>
bool Guarded(NPObject* obj, F&& body) {
  try {
    TPlugin* plugin = PluginOf(obj);
    if (!plugin) throw std::runtime_error("Объект модуля уже закрыт");
    // body decides the return value. After an exception, true is returned with the exception set,
    // so the browser reports the message instead of a missing method.
    return body(*plugin);
  } catch (const std::exception& e) {
    SetException(obj, e.what());
    return true;
  }
}

bool HasMethod(NPObject* obj, NPIdentifier name) {
  TPlugin* plugin = PluginOf(obj);
  return plugin && plugin->HasMethod(NameOf(name));
}
bool InvokeMethod(NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
  return Guarded(obj, [&](TPlugin& plugin) {
    std::vector<Variant> values;
    for (uint32_t i = 0; i < count; ++i) values.push_back(FromBrowser(plugin.Instance(), args[i]));
    ToBrowser(plugin.Invoke(NameOf(name), values), *result);
    return true;
  });
}
// false tells the browser the object cannot be called as a function.
bool InvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }
bool HasProperty(NPObject* obj, NPIdentifier name) {
  TPlugin* plugin = PluginOf(obj);
  return plugin && plugin->HasProperty(NameOf(name));
}
bool GetPropertyOf(NPObject* obj, NPIdentifier name, NPVariant* result) {
  return Guarded(obj, [&](TPlugin& plugin) {
    ToBrowser(plugin.GetProperty(NameOf(name)), *result);
    return true;
  });
}
bool SetPropertyOf(NPObject* obj, NPIdentifier name, const NPVariant* value) {
  return Guarded(obj, [&](TPlugin& plugin) {
    plugin.SetProperty(NameOf(name), FromBrowser(plugin.Instance(), *value));
    return true;
  });
}
bool RemoveProperty(NPObject*, NPIdentifier) { return false; }

// The members follow NPClass order; the last two, enumerate and construct, are not provided.
NPClass gScriptClass = {NP_CLASS_STRUCT_VERSION, Allocate, Deallocate, Invalidate, HasMethod, InvokeMethod,
                        InvokeDefault, HasProperty, GetPropertyOf, SetPropertyOf, RemoveProperty, nullptr, nullptr};

const ClassInfo& BrowserObjectClass() {
  // Built once, on first use, and shared as the class description of every TBrowserObject.
  static const InterfaceInfo iface =
      typelib::Interface("IBrowserObject", "{6B1D2E0A-4C3F-4E8B-9D27-5A0F3C1B7E44}", "TBrowserObject", {});
  static const ClassInfo cls =
      typelib::Class("npVexaCryptProxy", "TBrowserObject", "{0E7C9A51-2B64-4F13-8D5E-C3A1F09B6D27}", &iface);
  return cls;
}

// The variant type numbers scripts of the other platform know, for the
// message about a value the browser cannot take.
int VarTypeNumber(VarType t) {
  switch (t) {
    case VarType::Object:
    case VarType::Function:
    // Every object-like kind maps to one number, so a function value is reported as type 9.
    case VarType::Xml: return 9;
    case VarType::Stream: return 13;
    default: return static_cast<int>(t);
  }
}

struct VariantArgs {
  std::vector<NPVariant> values;
  VariantArgs(const std::vector<Variant>& args) : values(args.size()) {
    // Each value is converted into browser-allocated memory, and the destructor gives it back
    // through releasevariantvalue.
    for (size_t i = 0; i < args.size(); ++i) ToBrowser(args[i], values[i]);
  }
  ~VariantArgs() {
    for (NPVariant& v : values) Need().releasevariantvalue(&v);
  }
};

}  // namespace

const NPNetscapeFuncs* Browser() { return gBrowser; }
void SetBrowser(const NPNetscapeFuncs* funcs) { gBrowser = funcs; }

void RegisterPluginClass(const std::string& mimeType, PluginFactory factory) {
  if (!factory) throw std::invalid_argument("NIL plugin class not allowed");
  Registry().push_back({mimeType, std::move(factory)});
}

const PluginFactory* FindPluginClass(const std::string& mimeType) {
  // The search runs newest first, so a later registration of the same type shadows an earlier one.
  // RegisteredMimeTypes still lists both.
  for (auto it = Registry().rbegin(); it != Registry().rend(); ++it)
    if (it->mimeType == mimeType) return &it->factory;
  return nullptr;
}

std::vector<std::string> RegisteredMimeTypes() {
  std::vector<std::string> out;
  for (const RegistryEntry& e : Registry()) out.push_back(e.mimeType);
  return out;
}

TPlugin::TPlugin(NPP instance, uint16_t mode, std::vector<std::string> argNames, std::vector<std::string> argValues)
    : instance_(instance), mode_(mode), argNames_(std::move(argNames)), argValues_(std::move(argValues)) {}

TPlugin::~TPlugin() {
  if (scriptable_) {
    // The page may hold the object longer than the instance lives: cut it
    // loose so that later calls fail cleanly, then give up our reference.
    reinterpret_cast<ScriptObject*>(scriptable_)->plugin = nullptr;
    // This drops the reference createobject gave the plug-in; the page's own references keep the
    // object alive.
    if (gBrowser) gBrowser->releaseobject(scriptable_);
  }
}

int TPlugin::BrowserKind() {
  // Computed on the first call and cached, with 0 meaning not yet known. Opera is tested before
  // Chrome, and Chrome before Gecko, so the first match in that order decides. An agent with only
  // "Gecko" gives 1; no match gives 4.
  if (browserKind_ == 0) {
    const char* ua = gBrowser && gBrowser->uagent ? gBrowser->uagent(instance_) : nullptr;
    std::string agent = ua ? ua : "";
    browserKind_ = agent.find("Opera") != std::string::npos    ? 2
                   : agent.find("Chrome") != std::string::npos ? 3
                   : agent.find("Gecko") != std::string::npos  ? 1
                                                               : 4;
  }
  return browserKind_;
}

NPObject* TPlugin::ScriptableObject() {
  const NPNetscapeFuncs& b = Need();
  if (!scriptable_) {
    scriptable_ = b.createobject(instance_, &gScriptClass);
    if (!scriptable_) throw std::runtime_error("Браузер не создал объект сценария");
    reinterpret_cast<ScriptObject*>(scriptable_)->plugin = this;
  }
  // Each call hands out an extra reference that the caller owns; the creation reference stays with
  // the plug-in until its destructor.
  return b.retainobject(scriptable_);
}

// By default a plug-in has no properties, so reads and writes raise a script exception.
Variant TPlugin::GetProperty(const std::string& name) { throw std::runtime_error("Нет свойства " + name); }
void TPlugin::SetProperty(const std::string& name, const Variant&) { throw std::runtime_error("Нет свойства " + name); }

TBrowserObject::TBrowserObject(NPP npp, NPObject* object)
    : AutomationObject(BrowserObjectClass()), npp_(npp), object_(Need().retainobject(object)) {}

TBrowserObject::~TBrowserObject() {
  if (gBrowser) gBrowser->releaseobject(object_);
}

Variant TBrowserObject::Evaluate(const std::string& script) {
  NPString s{script.c_str(), static_cast<uint32_t>(script.size())};
  NPVariant r{};
  // A browser without evaluate counts as a failed evaluation.
  if (!Need().evaluate || !Need().evaluate(npp_, object_, &s, &r)) throw std::runtime_error("Evaluate failed.");
  Variant v = FromBrowser(npp_, r);
  // The result is converted before release, so strings are copied and objects are retained by the
  // new wrapper first.
  Need().releasevariantvalue(&r);
  return v;
}

Variant TBrowserObject::Get(const std::string& name) {
  NPVariant r{};
  if (!Need().getproperty(npp_, object_, Id(name), &r))
    throw std::runtime_error("Failed to get property '" + name + "'.");
  Variant v = FromBrowser(npp_, r);
  Need().releasevariantvalue(&r);
  return v;
}

void TBrowserObject::Set(const std::string& name, const Variant& value) {
  // The converted value lives in VariantArgs until after setproperty, then is released by its
  // destructor.
  VariantArgs arg({value});
  if (!Need().setproperty(npp_, object_, Id(name), &arg.values[0]))
    throw std::runtime_error("Failed to set property '" + name + "'.");
}

void TBrowserObject::Remove(const std::string& name) {
  if (!Need().removeproperty(npp_, object_, Id(name)))
    throw std::runtime_error("Failed to remove property '" + name + "'.");
}

Variant TBrowserObject::Call(const std::string& name, const std::vector<Variant>& args) {
  VariantArgs a(args);
  NPVariant r{};
  if (!Need().invoke(npp_, object_, Id(name), a.values.data(), static_cast<uint32_t>(a.values.size()), &r))
    throw std::runtime_error("Call to method '" + name + "' failed.");
  Variant v = FromBrowser(npp_, r);
  Need().releasevariantvalue(&r);
  return v;
}

Variant TBrowserObject::CallDefault(const std::vector<Variant>& args) {
  VariantArgs a(args);
  NPVariant r{};
  if (!Need().invokeDefault(npp_, object_, a.values.data(), static_cast<uint32_t>(a.values.size()), &r))
    throw std::runtime_error("Call to default method failed.");
  Variant v = FromBrowser(npp_, r);
  Need().releasevariantvalue(&r);
  return v;
}

Variant FromBrowser(NPP npp, const NPVariant& value) {
  switch (value.type) {
    case NPVariantType_Void: return Variant();
    case NPVariantType_Null: return Variant::Null();
    case NPVariantType_Bool: return Variant(value.value.boolValue);
    case NPVariantType_Int32: return Variant(value.value.intValue);
    case NPVariantType_Double: return Variant(value.value.doubleValue);
    case NPVariantType_String:
      return Variant(std::string(value.value.stringValue.UTF8Characters ? value.value.stringValue.UTF8Characters : "",
                                 value.value.stringValue.UTF8Length));
    case NPVariantType_Object: return Variant(ObjectRef(MakeRef<TBrowserObject>(npp, value.value.objectValue)));
  }
  throw std::runtime_error("Unsupported variant type: " + std::to_string(static_cast<int>(value.type)));
}

void ToBrowser(const Variant& value, NPVariant& out) {
  // Void is set first, so the Empty case and every throw leave out with a defined type.
  out.type = NPVariantType_Void;
  switch (value.Type()) {
    case VarType::Empty: return;
    case VarType::Null: out.type = NPVariantType_Null; return;
    case VarType::Bool:
      out.type = NPVariantType_Bool;
      out.value.boolValue = value.AsBool();
      return;
    case VarType::Int:
      out.type = NPVariantType_Int32;
      out.value.intValue = value.AsInt();
      return;
    case VarType::Double:
      out.type = NPVariantType_Double;
      out.value.doubleValue = value.AsDouble();
      return;
    case VarType::String: {
      const std::string& s = value.AsString();
      // Browser memory is used so that releasevariantvalue can free it. One extra byte holds the
      // terminator, though the length excludes it.
      auto* p = static_cast<NPUTF8*>(Need().memalloc(static_cast<uint32_t>(s.size() + 1)));
      if (!p) throw std::runtime_error("Браузер не выделил память");
      std::memcpy(p, s.c_str(), s.size() + 1);
      out.type = NPVariantType_String;
      out.value.stringValue = {p, static_cast<uint32_t>(s.size())};
      return;
    }
    case VarType::Object:
      // Only wrapped page objects can go back to the browser; other objects fall through to the
      // error.
      if (auto* bo = dynamic_cast<TBrowserObject*>(value.AsObject().get())) {
        out.type = NPVariantType_Object;
        // The out value owns a reference of its own, released with the variant.
        out.value.objectValue = Need().retainobject(bo->Object());
        return;
      }
      break;
    default: break;
  }
  throw std::runtime_error("Unsupported variant type: " + std::to_string(VarTypeNumber(value.Type())));
}

NPObject* ObjectOf(const Variant& value) {
  if (value.IsNothing()) throw std::runtime_error("Can't create an object from a NULL variant.");
  if (value.Type() == VarType::Object)
    if (auto* bo = dynamic_cast<TBrowserObject*>(value.AsObject().get())) return bo->Object();
  throw std::runtime_error("Variant is not an object.");
}

}  // namespace vexa::crypto::plugin
