/*
 * Implements the dispatch frame. At construction an object finds its class in the type library,
 * and subclasses bind handlers keyed by member descriptions. Invoke resolves the member, converts
 * and completes the arguments, runs the handler and converts its result. Every failure leaves
 * Invoke as an AutomationError carrying the class progId and the interface name. The reference
 * count starts at 0, and the Release that brings it back to 0 deletes the object.
 */
#include "frame/automation.h"

#include <stdexcept>

namespace vexa {

namespace {

// A class missing from the library is a programming error, so construction fails with logic_error
// rather than a dispatch code.
const ClassInfo& LibraryClass(std::string_view className) {
  const ClassInfo* cls = VexaReportsLibrary().FindClass(className);
  if (!cls) throw std::logic_error("no class " + std::string(className) + " in the type library");
  return *cls;
}

// Members declared without a result give Empty whatever the handler returns. For an object result,
// Empty becomes Null, so a handler returning Variant() hands Null to the script. Other declared
// types follow the argument rules.
Variant ConvertResult(Variant value, ParamType type) {
  switch (type) {
    case ParamType::None: return Variant();
    case ParamType::Variant: return value;
    case ParamType::Dispatch:
    case ParamType::Unknown: return value.IsEmpty() ? Variant::Null() : value;
    default: return ConvertArgument(value, type);
  }
}

}  // namespace

void IntrusiveAddRef(AutomationObject* p) { p->AddRef(); }
void IntrusiveRelease(AutomationObject* p) { p->Release(); }

ObjectRef CallArgs::Object(size_t i) const {
  const Variant& v = values_.at(i);
  return v.Type() == VarType::Object ? v.AsObject() : nullptr;
}

ScriptFunctionPtr CallArgs::Function(size_t i) const {
  const Variant& v = values_.at(i);
  return v.Type() == VarType::Function ? v.AsFunction() : nullptr;
}

// For object parameters, Empty and Null become Null, and objects, functions and Xml pass through.
// A Stream is accepted only for Unknown, and any other kind of value is a type mismatch.
Variant ConvertArgument(const Variant& value, ParamType type) {
  switch (type) {
    case ParamType::None:
    case ParamType::Variant: return value;
    case ParamType::String: return Variant(value.ToString());
    case ParamType::Int:
    case ParamType::Enum: return Variant(value.ToInt());
    case ParamType::Bool: return Variant(value.ToBool());
    case ParamType::Dispatch:
    case ParamType::Unknown:
      switch (value.Type()) {
        case VarType::Empty:
        case VarType::Null: return Variant::Null();
        case VarType::Object:
        case VarType::Function:
        case VarType::Xml: return value;
        case VarType::Stream:
          if (type == ParamType::Unknown) return value;
          break;
        default: break;
      }
      throw DispatchError(kDispETypeMismatch);
  }
  // This is reached for a ParamType the switch does not list.
  throw DispatchError(kDispETypeMismatch);
}

AutomationObject::AutomationObject(std::string_view className)
    : class_(&LibraryClass(className)) {}

AutomationObject::AutomationObject(const ClassInfo& cls) : class_(&cls) {
  if (!cls.iface) throw std::logic_error("class " + cls.name + " has no interface");
}

AutomationObject::~AutomationObject() = default;

// Only IUnknown, IDispatch and the interface's own GUID (when it parses) are answered. Each
// success adds a reference that the caller must release.
HResult AutomationObject::QueryInterface(const Guid& iid, void** out) {
  if (!out) return kEFail;
  std::optional<Guid> own = ParseGuid(Interface().guid);
  if (iid == kIIDUnknown || iid == kIIDDispatch || (own && iid == *own)) {
    AddRef();
    *out = this;
    return 0;
  }
  *out = nullptr;
  return kENoInterface;
}

uint32_t AutomationObject::AddRef() { return static_cast<uint32_t>(++refs_); }

uint32_t AutomationObject::Release() {
  int32_t left = --refs_;
  // Once the object deletes itself it must not be touched again; only the local count is returned.
  if (left == 0) delete this;
  return static_cast<uint32_t>(left);
}

const InterfaceInfo& AutomationObject::TypeInfo(int index) const {
  if (index != 0) throw DispatchError(kDispEBadIndex);
  return Interface();
}

int32_t AutomationObject::GetIdOfName(std::string_view name) const {
  return Interface().FindDispId(name);
}

const MemberInfo& AutomationObject::MemberOrThrow(std::string_view memberName,
                                                  MemberKind kind) const {
  int32_t dispid = GetIdOfName(memberName);
  // A negative dispid means the name is unknown. A known name without a member of the requested
  // kind also fails, for example BindPut on a member that cannot be written.
  const MemberInfo* member = dispid < 0 ? nullptr : Interface().FindMember(dispid, kind);
  if (!member)
    throw std::logic_error(Interface().name + " has no member " + std::string(memberName) +
                           (kind == MemberKind::PropertyPut ? " to write" : ""));
  return *member;
}

void AutomationObject::Bind(std::string_view memberName, Handler handler) {
  // Handlers are keyed by the member description's address, so binding the same member again
  // replaces the earlier handler.
  handlers_[&MemberOrThrow(memberName, MemberKind::Method)] = std::move(handler);
}

void AutomationObject::BindPut(std::string_view memberName, Handler handler) {
  handlers_[&MemberOrThrow(memberName, MemberKind::PropertyPut)] = std::move(handler);
}

// The handlers hold a reference to the field, which must outlive the object.
void AutomationObject::BindProperty(std::string_view memberName, std::string& field) {
  Bind(memberName, [&field](CallArgs&) { return Variant(field); });
  BindPut(memberName, [&field](CallArgs& a) { field = a[0].ToString(); return Variant(); });
}

void AutomationObject::BindProperty(std::string_view memberName, int32_t& field) {
  Bind(memberName, [&field](CallArgs&) { return Variant(field); });
  BindPut(memberName, [&field](CallArgs& a) { field = a[0].ToInt(); return Variant(); });
}

void AutomationObject::BindProperty(std::string_view memberName, bool& field) {
  Bind(memberName, [&field](CallArgs&) { return Variant(field); });
  BindPut(memberName, [&field](CallArgs& a) { field = a[0].ToBool(); return Variant(); });
}

std::vector<Variant> AutomationObject::PrepareArgs(const MemberInfo& member,
                                                   const std::vector<Variant>& args) const {
  // More arguments than declared are refused outright. Missing trailing arguments take the
  // defaults of optional parameters. The first missing required parameter throws, so echo called
  // with no arguments fails.
  if (args.size() > member.params.size()) throw DispatchError(kDispEBadParamCount);
  std::vector<Variant> out;
  out.reserve(member.params.size());
  for (size_t i = 0; i < member.params.size(); ++i) {
    const ParamInfo& p = member.params[i];
    if (i < args.size()) {
      out.push_back(ConvertArgument(args[i], p.type));
    } else if (p.optional) {
      out.push_back(p.defaultValue);
    } else {
      throw DispatchError(kDispEParamNotOptional);
    }
  }
  return out;
}

Variant AutomationObject::Invoke(int32_t dispid, MemberKind kind, const std::vector<Variant>& args) {
  // Keeps the object alive while a handler runs, whatever the script drops.
  Ref<AutomationObject> self = refs_ > 0 ? Ref<AutomationObject>(this) : nullptr;
  const InterfaceInfo& iface = Interface();
  try {
    const MemberInfo* member = iface.FindMember(dispid, kind);
    // A read that resolves to a method is refused, so methods cannot be read as properties. The
    // code is MemberNotFound when the dispid exists under some kind, otherwise UnknownName.
    if (!member || (kind == MemberKind::PropertyGet && member->kind == MemberKind::Method))
      throw DispatchError(iface.FindAny(dispid) ? kDispEMemberNotFound : kDispEUnknownName);
    auto handler = handlers_.find(member);
    if (handler == handlers_.end()) throw DispatchError(kDispEMemberNotFound);
    CallArgs callArgs(*member, PrepareArgs(*member, args));
    return ConvertResult(handler->second(callArgs), member->result);
  } catch (const AutomationError&) {
    throw;
  } catch (const ComError& e) {
    throw AutomationError(e.Code(), e.what(), class_->progId, iface.name);
  } catch (const std::exception& e) {
    throw AutomationError(kEUnexpected, e.what(), class_->progId, iface.name);
  } catch (...) {
    throw AutomationError(kEUnexpected, StandardErrorText(kEUnexpected), class_->progId,
                          iface.name);
  }
}

namespace {

// An unknown name is reported with the standard code and text before Invoke is reached.
int32_t DispIdOrThrow(AutomationObject& object, std::string_view name) {
  int32_t dispid = object.GetIdOfName(name);
  if (dispid < 0)
    throw AutomationError(kDispEUnknownName, StandardErrorText(kDispEUnknownName),
                          object.Class().progId, object.Interface().name);
  return dispid;
}

}  // namespace

Variant Invoke(AutomationObject& object, std::string_view name, std::vector<Variant> args) {
  // Method kind is used because it also serves property reads.
  return object.Invoke(DispIdOrThrow(object, name), MemberKind::Method, args);
}

Variant GetProperty(AutomationObject& object, std::string_view name) {
  return object.Invoke(DispIdOrThrow(object, name), MemberKind::PropertyGet, {});
}

void PutProperty(AutomationObject& object, std::string_view name, Variant value) {
  object.Invoke(DispIdOrThrow(object, name), MemberKind::PropertyPut, {std::move(value)});
}

}  // namespace vexa
