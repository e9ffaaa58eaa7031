#include "frame/variant.h"

#include <cmath>
#include <limits>

#include "base/numbers.h"
#include "base/utf8.h"
#include "frame/automation.h"
#include "frame/dispatch_error.h"

namespace vexa {

namespace {

// [[noreturn]] lets the switches below end in a default that calls it, with no return after the
// switch.
[[noreturn]] void Mismatch() { throw DispatchError(kDispETypeMismatch); }

// Text that ParseDecimal rejects becomes a type mismatch, so "1,25" and "" fail.
double ParseNumberText(const std::string& s) {
  std::optional<double> d = ParseDecimal(s);
  if (!d) Mismatch();
  return *d;
}

int32_t RoundToInt(double d) {
  // NaN is checked first because every comparison with NaN is false, so it would pass the range
  // test below.
  if (std::isnan(d)) throw DispatchError(kDispEOverflow);
  // Automation rounds half to even (banker's rounding): 2.5 -> 2, 3.5 -> 4.
  double r = std::nearbyint(d);
  // The range is checked on the rounded value, so 2147483647.4 rounds to 2147483647 and fits,
  // while 3e9 throws overflow.
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max()))
    throw DispatchError(kDispEOverflow);
  return static_cast<int32_t>(r);
}

}  // namespace

namespace {

class NativeFunction : public ScriptFunction {
 public:
  explicit NativeFunction(std::function<Variant(const std::vector<Variant>&)> body)
      : body_(std::move(body)) {}
  Variant Call(const std::vector<Variant>& args) override { return body_(args); }

 private:
  std::function<Variant(const std::vector<Variant>&)> body_;
};

}  // namespace

ScriptFunctionPtr MakeScriptFunction(std::function<Variant(const std::vector<Variant>&)> body) {
  return std::make_shared<NativeFunction>(std::move(body));
}

const char* VarTypeName(VarType type) {
  switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Bool: return "Bool";
    case VarType::Int: return "Int";
    case VarType::Double: return "Double";
    case VarType::String: return "String";
    case VarType::Object: return "Object";
    case VarType::Function: return "Function";
    case VarType::Xml: return "Xml";
    case VarType::Stream: return "Stream";
  }
  return "?";
}

Variant::Variant(ObjectRef o) : v_(std::move(o)) {}

bool Variant::IsNothing() const {
  return IsEmpty() || IsNull() || (Type() == VarType::Object && !AsObject());
}

std::string Variant::ToString() const {
  switch (Type()) {
    case VarType::Empty: return {};
    case VarType::Bool: return AsBool() ? "True" : "False";
    case VarType::Int: return std::to_string(AsInt());
    case VarType::Double: return FormatGeneral(AsDouble());
    case VarType::String: return AsString();
    case VarType::Xml: return AsXml().xml;
    default: Mismatch();
  }
}

double Variant::ToDouble() const {
  switch (Type()) {
    case VarType::Empty: return 0;
    // True reads as -1, so Variant(true).ToInt() gives -1 through the default case of ToInt.
    case VarType::Bool: return AsBool() ? -1 : 0;
    case VarType::Int: return AsInt();
    case VarType::Double: return AsDouble();
    case VarType::String: return ParseNumberText(AsString());
    default: Mismatch();
  }
}

int32_t Variant::ToInt() const {
  switch (Type()) {
    case VarType::Int: return AsInt();
    case VarType::Double: return RoundToInt(AsDouble());
    case VarType::String: return RoundToInt(ParseNumberText(AsString()));
    default: return static_cast<int32_t>(ToDouble());
  }
}

bool Variant::ToBool() const {
  switch (Type()) {
    case VarType::Bool: return AsBool();
    case VarType::String: {
      std::string_view t = TrimView(AsString());
      if (SameText(t, "True")) return true;
      if (SameText(t, "False")) return false;
      // Anything else must be number text, so "yes" throws a mismatch, "-1" is true and "0" is
      // false.
      return ParseNumberText(AsString()) != 0;
    }
    default: return ToDouble() != 0;
  }
}

ObjectRef Variant::ToObject() const {
  switch (Type()) {
    case VarType::Empty:
    case VarType::Null: return nullptr;
    case VarType::Object: return AsObject();
    default: Mismatch();
  }
}

bool operator==(const Variant& a, const Variant& b) {
  // std::variant equality compares the held alternative first, so Int 1 and Double 1.0 differ, and
  // only then compares the values.
  return a.v_ == b.v_;
}

std::string Variant::Describe() const {
  std::string out = VarTypeName(Type());
  switch (Type()) {
    case VarType::Bool:
    case VarType::Int:
    case VarType::Double: out += " " + ToString(); break;
    case VarType::String: out += " \"" + AsString() + "\""; break;
    case VarType::Xml: out += " " + AsXml().xml; break;
    // An object variant without an object reads "Object null".
    case VarType::Object: out += AsObject() ? " " + AsObject()->ClassName() : " null"; break;
    default: break;
  }
  return out;
}

}  // namespace vexa
