/*
 * Obtains server objects of a kind and calls their operations. The host tries the plug-in table
 * first and then the registry; other callers go to the registry only. The registry route loads the
 * library named in the settings and asks its factory for the kind's interface. Each ServerObject
 * holds the single reference it was given. CallOperation converts the arguments with TypedArgs,
 * and Dispatch routes the kind and slot to the typed interface method. A failure code becomes
 * EServerError, carrying the object's own description when it offers one. Strings the server
 * returns are owned by OutText until they are freed.
 */
#include "cryptobridge/common/crypto_call.h"

#include <dlfcn.h>

#include <charconv>
#include <map>

#include "cryptobridge/common/crypto_server.h"
#include "frame/plugin_abi.h"
#include "frame/plugins.h"

namespace vexa::crypto {

// Releases the reference held now before taking `o`'s. `o` is then emptied so its destructor
// releases nothing. Self-assignment is skipped: it would release the only reference and keep the
// pointer.
ServerObject& ServerObject::operator=(ServerObject&& o) noexcept {
  if (this != &o) {
    if (iface_) static_cast<IVexaUnknown*>(iface_)->Release();
    kind_ = o.kind_;
    iface_ = o.iface_;
    o.iface_ = nullptr;
  }
  return *this;
}

ServerObject::~ServerObject() {
  if (iface_) static_cast<IVexaUnknown*>(iface_)->Release();
}

namespace {

// Modules named by the registry stay loaded for the life of the process, as
// the plug-in modules do: objects they made may outlive any one request.
// The list of them goes with the library that holds this code (a browser
// unloads the plug-in); the modules stay.
void* LoadRegisteredModule(const std::string& path) {
  // Keyed by path and never unloaded. A path that fails to load is not recorded, so a later
  // request tries it again.
  static std::map<std::string, void*> loaded;
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  // RTLD_NOW makes a module with unresolved symbols fail here rather than mid-call. RTLD_LOCAL
  // keeps its symbols out of the resolution of other libraries.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module) loaded.emplace(path, module);
  return module;
}

}  // namespace

ServerObject CreateFromRegistry(CryptoKind kind, const TSettingsStore& settings) {
  const CryptoKindInfo& info = KindInfo(kind);
  // Any exception, whether from the settings, the formatting or the module's calls, turns into an
  // empty object.
  try {
    // The key is the registry prefix followed by the class GUID as FormatGuid writes it.
    std::string key = std::string(kCryptoRegistryKey) + FormatGuid(info.clsid);
    std::string path = settings.GetValue(key, kCryptoRegistryModuleValue);
    // Only an absolute path names a module: a bare name would be looked for
    // along the loader's search path, wherever that points.
    if (path.empty() || path[0] != '/') return {};
    void* module = LoadRegisteredModule(path);
    if (!module) return {};
    auto getClassObject =
        reinterpret_cast<VexaDllGetClassObject>(dlsym(module, VEXA_PLUGIN_FACTORY_ENTRY));
    if (!getClassObject) return {};
    void* factoryPtr = nullptr;
    // A failure code and a success with a null factory both count as no object.
    if (Failed(getClassObject(&info.clsid, &kIIDClassFactory, &factoryPtr)) || !factoryPtr) return {};
    auto* factory = static_cast<IVexaClassFactory*>(factoryPtr);
    void* object = nullptr;
    HResult hr = factory->CreateInstance(nullptr, info.iid, &object);
    // The factory is released whatever CreateInstance returned. The object keeps its own
    // reference.
    factory->Release();
    if (Failed(hr)) {
      // A failing server may still have set `object`, so that reference is released here so it
      // does not leak.
      if (object) static_cast<IVexaUnknown*>(object)->Release();
      return {};
    }
    return ServerObject(kind, object);
  } catch (...) {
    return {};
  }
}

ServerObject ObtainServerObject(CryptoKind kind, Caller caller, const ServerSources& sources) {
  const CryptoKindInfo& info = KindInfo(kind);
  // Only the host consults the plug-in table. A lookup given in `sources` replaces the "xvexa"
  // table.
  if (caller == Caller::Host) {
    void* p = sources.pluginLookup ? sources.pluginLookup(info.hostName, info.iid)
                                   : CreatePluginObject("xvexa", info.hostName, info.iid);
    if (p) return ServerObject(kind, p);
  }
  ServerObject fromRegistry =
      CreateFromRegistry(kind, sources.settings ? *sources.settings : TSettingsStore::Default());
  if (fromRegistry) return fromRegistry;
  // Thrown rather than returned empty, so no caller ends up calling through a null interface.
  throw EServerUnavailable(std::string("Объект ") + info.hostName + " сервера VexaCrypt недоступен: ни модуль xvexa*, ни реестр объектов не дают класс " +
                           FormatGuid(info.clsid));
}

namespace {

// The arguments converted to the parameter types, alive for the call. A
// string argument is handed over in place, not copied: a page may pass
// megabytes. The server gets C strings, so a NUL inside one (which would
// end a path early) is refused.
class TypedArgs {
 public:
  // Every parameter gets a value even when `args` is shorter. A missing one reads as a null
  // Variant, giving "", false or 0. Arguments beyond the parameters are ignored.
  TypedArgs(const OperationSpec& op, const std::vector<Variant>& args) {
    size_t n = op.params.size();
    strings_.resize(n);
    // Sized before the loop so its elements never move, which keeps the pointers in strings_
    // valid.
    converted_.resize(n);
    bools_.resize(n, kCryptFalse);
    ints_.resize(n, 0);
    static const Variant kMissing;
    for (size_t i = 0; i < n; ++i) {
      // A reference into `args`, which outlives the call (not a copy).
      const Variant& v = i < args.size() ? args[i] : kMissing;
      switch (op.params[i].type) {
        case ParamType::String:
          if (v.Type() == VarType::String) {
            // Points into `args`, so `args` must outlive this object and the call.
            strings_[i] = &v.AsString();
          } else {
            converted_[i] = v.IsNull() ? std::string() : v.ToString();
            strings_[i] = &converted_[i];
          }
          // Checked after conversion, so a NUL in either a string argument or a converted value is
          // refused before the server is called.
          if (strings_[i]->find('\0') != std::string::npos)
            throw DispatchError(kDispETypeMismatch,
                                std::string("Значение \"") + op.params[i].name + "\" содержит нулевой символ");
          break;
        case ParamType::Bool: bools_[i] = !v.IsNull() && v.ToBool() ? kCryptTrue : kCryptFalse; break;
        case ParamType::Int: ints_[i] = v.IsNull() ? 0 : v.ToInt(); break;
      }
    }
  }
  // Valid only while both this object and the caller's `args` are alive.
  const char* S(size_t i) const { return strings_[i]->c_str(); }
  CryptBool B(size_t i) const { return bools_[i]; }
  int32_t I(size_t i) const { return ints_[i]; }

 private:
  std::vector<const std::string*> strings_;
  std::vector<std::string> converted_;
  std::vector<CryptBool> bools_;
  std::vector<int32_t> ints_;
};

// Takes over a string the server allocated.
class OutText {
 public:
  // Frees whatever the server put in the slot when the call ends, including while an exception
  // unwinds.
  ~OutText() { CryptStrFree(p_); }
  char** Slot() { return &p_; }
  std::string Text() const { return p_ ? std::string(p_) : std::string(); }

 private:
  char* p_ = nullptr;
};

// Used when the server gives no description. A code with no standard text is shown as eight hex
// digits; for example 0x1234 becomes "Ошибка сервера VexaCrypt 0x00001234".
std::string CodeText(HResult hr) {
  std::string standard = StandardErrorText(hr);
  if (!standard.empty()) return standard;
  char buf[16];
  // The cast makes a negative code print as hex digits rather than with a minus sign. to_chars
  // writes lowercase digits.
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(hr), 16);
  std::string hex(buf, r.ptr);
  return "Ошибка сервера VexaCrypt 0x" + std::string(8 - std::min<size_t>(8, hex.size()), '0') + hex;
}

// Asks the failing object for its error-info interface and uses its description when one is given;
// otherwise CodeText supplies the text. It always throws.
[[noreturn]] void RaiseServerError(void* iface, HResult hr) {
  std::string description;
  void* p = nullptr;
  auto* unknown = static_cast<IVexaUnknown*>(iface);
  // A failure code and a null pointer both mean there is no description.
  if (!Failed(unknown->QueryInterface(kIIDVexaCryptErrorInfo, &p)) && p) {
    auto* info = static_cast<IVexaCryptErrorInfo*>(p);
    OutText text;
    if (!Failed(info->GetDescription(text.Slot()))) description = text.Text();
    info->Release();
  }
  throw EServerError(hr, description.empty() ? CodeText(hr) : description);
}

// The slot numbers must match the OperationSpec table for each kind. Any other kind or slot ends
// in logic_error. Operations with no out slot leave `out` empty, and only fileExists writes
// `flag`.
HResult Dispatch(void* iface, const OperationSpec& op, const TypedArgs& a, OutText& out, CryptBool& flag) {
  switch (op.kind) {
    case CryptoKind::Signer: {
      auto* s = static_cast<Isigner*>(iface);
      switch (op.slot) {
        case 7: return s->signFile(a.S(0), a.S(1), a.S(2), a.B(3), a.S(4), out.Slot());
        case 8: return s->getMyCertificates(a.S(0), a.B(1), out.Slot());
        case 9: return s->hashFile(a.S(0), a.S(1), out.Slot());
        case 10: return s->signFileWithPfx(a.S(0), a.S(1), a.S(2), a.S(3), out.Slot());
        case 11: return s->selectCertificate(a.S(0), a.S(1), a.S(2), out.Slot());
        case 12: return s->getCertsList(a.S(0), out.Slot());
        case 13: return s->signURI(a.S(0), a.S(1), a.S(2), a.B(3), a.S(4), a.S(5), a.S(6));
        case 14: return s->getAllCerts(a.S(0), a.B(1), out.Slot());
        case 15: return s->putTimeStamp(a.S(0), a.S(1), a.B(2), a.S(3), out.Slot());
      }
      break;
    }
    case CryptoKind::Checker: {
      auto* c = static_cast<Ichecker*>(iface);
      switch (op.slot) {
        case 7: return c->testSign(a.S(0), a.S(1), a.S(2), a.B(3), a.B(4), out.Slot());
        case 8: return c->extractSignerName(a.S(0), a.B(1), a.I(2), out.Slot());
        case 9: return c->get_tslFilePath(out.Slot());
        case 10: return c->set_tslFilePath(a.S(0));
        case 11: return c->get_crossCertsFilePath(out.Slot());
        case 12: return c->set_crossCertsFilePath(a.S(0));
        case 13: return c->extractSignerUID(a.S(0), a.I(1), out.Slot());
      }
      break;
    }
    case CryptoKind::Zipfile: {
      auto* z = static_cast<Izipfile*>(iface);
      if (op.slot == 7) return z->extract(a.S(0), a.S(1), a.S(2), out.Slot());
      if (op.slot == 8) return z->compress(a.S(0), a.S(1), a.S(2), out.Slot());
      break;
    }
    case CryptoKind::Helper: {
      auto* h = static_cast<Ihelper*>(iface);
      switch (op.slot) {
        case 7: return h->tempFolder(a.S(0), out.Slot());
        case 8: return h->createDirTree(a.S(0), out.Slot());
        case 9: return h->removeDirTree(a.S(0), out.Slot());
        case 10: return h->copyFiles(a.S(0), a.S(1), a.B(2), out.Slot());
        case 11: return h->copyDirs(a.S(0), a.S(1), out.Slot());
        case 12: return h->regGetValue(a.S(0), a.S(1), a.S(2), out.Slot());
        case 13: return h->regSetValue(a.S(0), a.S(1), a.S(2));
        case 14: return h->packCertsInStorage(a.S(0), a.S(1));
        case 15: return h->getString(a.S(0), out.Slot());
        case 16: return h->putString(a.S(0), a.S(1));
        // The only operation that answers through `flag` instead of text.
        case 17: return h->fileExists(a.S(0), &flag);
        case 18: return h->copyURI(a.S(0), a.S(1));
      }
      break;
    }
    case CryptoKind::Cryptor: {
      auto* c = static_cast<ICryptor*>(iface);
      if (op.slot == 7) return c->crypt(a.S(0), a.S(1), a.S(2), out.Slot());
      if (op.slot == 8) return c->decrypt(a.S(0), a.S(1), a.S(2), out.Slot());
      break;
    }
    case CryptoKind::Enroll: {
      auto* e = static_cast<IEnroll*>(iface);
      if (op.slot == 7) return e->createCSR(a.S(0), a.I(1), out.Slot());
      if (op.slot == 8) return e->installCert(a.S(0), out.Slot());
      break;
    }
  }
  // Reached when the spec table and this switch disagree.
  throw std::logic_error(std::string("no slot for ") + op.name);
}

}  // namespace

CallResult CallOperation(const ServerObject& object, const OperationSpec& op, const std::vector<Variant>& args) {
  if (!object) throw EServerUnavailable("Нет объекта сервера VexaCrypt");
  // Dispatch casts the interface by op.kind, so a mismatched kind would call the wrong type.
  if (object.Kind() != op.kind) throw std::logic_error(std::string("operation of another kind: ") + op.name);
  // Arguments are converted first, so a bad value throws before the server is called.
  TypedArgs typed(op, args);
  OutText out;
  CryptBool flag = kCryptFalse;
  HResult hr = Dispatch(object.Interface(), op, typed, out, flag);
  if (Failed(hr)) RaiseServerError(object.Interface(), hr);
  CallResult result;
  result.kind = op.result;
  // Each result kind reads only its own field. The other field stays at its default.
  if (op.result == ResultKind::Text) result.text = out.Text();
  if (op.result == ResultKind::Bool) result.flag = flag != kCryptFalse;
  return result;
}

}  // namespace vexa::crypto
