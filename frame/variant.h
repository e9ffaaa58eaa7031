#pragma once
// Values that cross the script boundary: what a page script passes to an
// automation member and gets back. Conversions follow the automation rules
// scripts rely on: "." as the decimal separator whatever the locale, any
// non-zero number is true, and true read as a number is -1.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/ref.h"

namespace vexa {

class AutomationObject;
void IntrusiveAddRef(AutomationObject* p);
void IntrusiveRelease(AutomationObject* p);
class TStream;
class Variant;

// A function handed in by a script (a callback such as onAfterSave). Calls
// come from the user-interface thread; the script runs synchronously and its
// result is returned. A script error in the callback is thrown as
// std::runtime_error carrying the script's message.
class ScriptFunction {
 public:
  virtual ~ScriptFunction() = default;
  virtual Variant Call(const std::vector<Variant>& args) = 0;
};
using ScriptFunctionPtr = std::shared_ptr<ScriptFunction>;

// A script function made of C++ code: for tests of objects that call back,
// and for hosts that hand native callables to objects.
ScriptFunctionPtr MakeScriptFunction(std::function<Variant(const std::vector<Variant>&)> body);

// An XML document handed between scripts and objects. Page scripts hold real
// documents; across the frame a document travels as its XML text.
struct XmlDocument {
  std::string xml;
  bool operator==(const XmlDocument&) const = default;
};

using StreamPtr = std::shared_ptr<TStream>;
using ObjectRef = Ref<AutomationObject>;

enum class VarType {
  Empty,     // nothing (a script's undefined)
  Null,      // the null value
  Bool,
  Int,       // 32-bit signed
  Double,
  String,    // UTF-8
  Object,    // a counted reference to an automation object (may be null)
  Function,  // a script callable
  Xml,       // an XML document
  Stream,    // a byte stream
};

const char* VarTypeName(VarType type);

class Variant {
 public:
  Variant() = default;
  Variant(bool b) : v_(b) {}
  Variant(int32_t i) : v_(i) {}
  Variant(double d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(ObjectRef o);
  Variant(ScriptFunctionPtr f) : v_(std::move(f)) {}
  Variant(XmlDocument x) : v_(std::move(x)) {}
  Variant(StreamPtr s) : v_(std::move(s)) {}
  // Other integer types would be ambiguous; say what is meant.
  Variant(int64_t) = delete;
  Variant(uint32_t) = delete;

  static Variant Null() { Variant v; v.v_ = NullTag{}; return v; }

  VarType Type() const { return static_cast<VarType>(v_.index()); }
  bool IsEmpty() const { return Type() == VarType::Empty; }
  bool IsNull() const { return Type() == VarType::Null; }
  // Empty, Null or an object variant without an object.
  bool IsNothing() const;

  // Raw access; the type must match (checked, std::bad_variant_access).
  bool AsBool() const { return std::get<bool>(v_); }
  int32_t AsInt() const { return std::get<int32_t>(v_); }
  double AsDouble() const { return std::get<double>(v_); }
  const std::string& AsString() const { return std::get<std::string>(v_); }
  const ObjectRef& AsObject() const { return std::get<ObjectRef>(v_); }
  const ScriptFunctionPtr& AsFunction() const { return std::get<ScriptFunctionPtr>(v_); }
  const XmlDocument& AsXml() const { return std::get<XmlDocument>(v_); }
  const StreamPtr& AsStream() const { return std::get<StreamPtr>(v_); }

  // Conversions by the automation rules. They throw DispatchError with the
  // standard type-mismatch or overflow code when the value cannot become the
  // requested type (see dispatch_error.h).
  //  - string: Empty is ""; Bool is "True"/"False"; numbers as the program
  //    writes them ("." separator, up to 15 digits); an XML document gives its
  //    text; Null, objects, functions and streams do not convert.
  //  - int: Empty is 0; Bool true is -1; a double is rounded half to even
  //    and must fit 32 bits; a string must hold a decimal number (blanks
  //    around allowed).
  //  - double: as int without rounding.
  //  - bool: Empty is false; numbers are true when non-zero; strings "True"
  //    and "False" (any case) or a number text.
  std::string ToString() const;
  int32_t ToInt() const;
  double ToDouble() const;
  bool ToBool() const;
  // An object, or null for Empty, Null and a null object; others mismatch.
  ObjectRef ToObject() const;

  // Same type and equal value (objects by identity).
  friend bool operator==(const Variant& a, const Variant& b);

  // A short description for test output and logs ("Int 5", "String \"x\"").
  std::string Describe() const;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  std::variant<std::monostate, NullTag, bool, int32_t, double, std::string, ObjectRef,
               ScriptFunctionPtr, XmlDocument, StreamPtr>
      v_;
};

}  // namespace vexa
