#pragma once
// The automation object: the base of every class scripts create. A class
// names its dispatch interface in the type library and binds a handler to
// each member; the frame resolves names (without regard to case), checks
// and converts the arguments to the declared types, fills in the defaults
// of omitted optional arguments, runs the handler and turns any failure into
// an AutomationError. The object stays usable after a failed call.
//
//   class TvexaStorage : public AutomationObject {
//    public:
//     TvexaStorage() : AutomationObject("vexaStorage") {
//       Bind("loadForm", [this](CallArgs& a) {
//         store_.LoadForm(a.Str(0), a.Str(1), 0, a.Bool(2));
//         return Variant();
//       });
//       Bind("getURL", [this](CallArgs& a) { return Variant(store_.Url(a.Str(0))); });
//     }
//   };
//
// Threads: objects are created, called and released on the user-interface
// thread. Lifetime: counted references (Ref<T>); the last Release deletes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/com_base.h"
#include "frame/dispatch_error.h"
#include "frame/ref.h"
#include "frame/typelib.h"
#include "frame/variant.h"

namespace vexa {

class AutomationObject;

// The arguments of one call, already converted to the declared types and
// completed with defaults: a string parameter holds a String, an integer an
// Int, a Boolean a Bool, an object parameter an Object, a Function, an Xml
// document or Null; VARIANT parameters hold what the script passed (an
// omitted optional VARIANT without default is Empty).
class CallArgs {
 public:
  CallArgs(const MemberInfo& member, std::vector<Variant> values)
      : member_(&member), values_(std::move(values)) {}

  size_t Size() const { return values_.size(); }
  const Variant& operator[](size_t i) const { return values_.at(i); }
  const std::string& Str(size_t i) const { return values_.at(i).AsString(); }
  int32_t Int(size_t i) const { return values_.at(i).AsInt(); }
  bool Bool(size_t i) const { return values_.at(i).AsBool(); }
  // An object argument; null when the script passed null or something else.
  ObjectRef Object(size_t i) const;
  // A callback argument; null when the script passed null or an object.
  ScriptFunctionPtr Function(size_t i) const;
  const MemberInfo& Member() const { return *member_; }

 private:
  const MemberInfo* member_;
  std::vector<Variant> values_;
};

class AutomationObject : public IVexaUnknown {
 public:
  // A class of the "vexaReports" library, by its coclass name.
  explicit AutomationObject(std::string_view className);
  // A class described elsewhere (test classes, plug-in modules). `cls` and
  // its interface must outlive the object.
  explicit AutomationObject(const ClassInfo& cls);
  AutomationObject(const AutomationObject&) = delete;
  AutomationObject& operator=(const AutomationObject&) = delete;

  HResult QueryInterface(const Guid& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t RefCount() const { return refs_; }

  const ClassInfo& Class() const { return *class_; }
  const InterfaceInfo& Interface() const { return *class_->iface; }
  const std::string& ClassName() const { return class_->name; }

  // Type information: one entry, index 0; other indexes throw
  // DispatchError(kDispEBadIndex).
  int TypeInfoCount() const { return 1; }
  const InterfaceInfo& TypeInfo(int index) const;

  // The dispid of a member name, without regard to case; -1 when unknown.
  virtual int32_t GetIdOfName(std::string_view name) const;

  // Calls member `dispid`: kind Method also serves a property read (scripts
  // call readers either way), PropertyGet reads, PropertyPut writes (args
  // holds the new value). `args` are positional; fewer than declared means
  // the rest were omitted. Returns the result converted to the declared
  // type (Empty for members without a result).
  // Every failure throws AutomationError: the standard dispatch code and
  // text when the call is refused before the handler runs (unknown member,
  // too many or missing arguments, a value that does not convert, a member
  // the class has not bound), else the handler's message unchanged with
  // E_UNEXPECTED or the code of a ComError.
  virtual Variant Invoke(int32_t dispid, MemberKind kind, const std::vector<Variant>& args);

 protected:
  ~AutomationObject() override;

  using Handler = std::function<Variant(CallArgs&)>;
  // Binds a method or a property read. Throws std::logic_error when the
  // interface has no such member (a programming error, found by any test
  // that creates the object).
  void Bind(std::string_view memberName, Handler handler);
  // Binds a property write; the new value is args[0].
  void BindPut(std::string_view memberName, Handler handler);
  // Binds the read and the write of a property to a field.
  void BindProperty(std::string_view memberName, std::string& field);
  void BindProperty(std::string_view memberName, int32_t& field);
  void BindProperty(std::string_view memberName, bool& field);

 private:
  const MemberInfo& MemberOrThrow(std::string_view memberName, MemberKind kind) const;
  std::vector<Variant> PrepareArgs(const MemberInfo& member, const std::vector<Variant>& args) const;

  const ClassInfo* class_;
  int32_t refs_ = 0;
  std::unordered_map<const MemberInfo*, Handler> handlers_;
};

// Converts `value` to a parameter of type `type` by the automation rules;
// throws DispatchError (type mismatch or overflow).
Variant ConvertArgument(const Variant& value, ParamType type);

// Calls by name, for C++ callers and tests. Unknown names throw
// AutomationError with DISP_E_UNKNOWNNAME; otherwise as Invoke.
Variant Invoke(AutomationObject& object, std::string_view name, std::vector<Variant> args = {});
Variant GetProperty(AutomationObject& object, std::string_view name);
void PutProperty(AutomationObject& object, std::string_view name, Variant value);

}  // namespace vexa
