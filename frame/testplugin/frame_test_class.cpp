/*
 * Describes the class vexaFrameTest once, in function-local statics (the interface table, then the
 * class entry that points at it), and binds each declared member name to a lambda or a field in
 * the object's constructor. Dispatch resolves members through FrameTestClass() and hands the
 * bodies arguments already converted, with omitted optional ones filled in. That is why the
 * lambdas read CallArgs by position without checks. Caption, Count and Flag are read and written
 * through their bound fields; onEvent stores a script function that fire calls later.
 */
#include "frame/testplugin/frame_test_class.h"

#include <stdexcept>

namespace vexa {

const ClassInfo& FrameTestClass() {
  using namespace typelib;
  using T = ParamType;
  // Built by a lambda on the first call, so the address of iface taken by the class entry below
  // stays valid for the whole process.
  static const InterfaceInfo iface = [] {
    std::vector<MemberInfo> m{
        Method(201, "echo", T::String,
               {Arg("AText", T::String), Opt("ACount", T::Int, Variant(3)),
                Opt("AFlag", T::Bool, Variant(true)), Opt("AExtra", T::String, "dflt")}),
    };
    // Appends two entries under dispid 202, a read and then a write.
    Property(m, 202, "Caption", T::String);
    m.push_back(Method(203, "fail", T::None, {Arg("AMessage", T::String)}));
    m.push_back(Method(204, "failCom", T::None, {Arg("ACode", T::Int), Arg("AMessage", T::String)}));
    m.push_back(Method(205, "callBack", T::Int, {Arg("AFunc", T::Dispatch), Arg("AValue", T::Int)}));
    Property(m, 206, "Count", T::Int);
    m.push_back(Method(207, "sum", T::Int, {Arg("A", T::Int), Arg("B", T::Int)}));
    m.push_back(Method(208, "makeChild", T::Dispatch));
    Property(m, 209, "Flag", T::Bool);
    m.push_back(Method(210, "echoVariant", T::Variant, {Opt("AValue", T::Variant, Variant())}));
    // Write-only: no read is declared for dispid 211, so reading onEvent finds no member.
    m.push_back(PropertyPut(211, "onEvent", T::Dispatch));
    m.push_back(Method(212, "fire", T::Variant, {Arg("AValue", T::Variant)}));
    m.push_back(Method(213, "unbound", T::None));
    // Read-only: a write to dispid 214 finds no member.
    m.push_back(PropertyGet(214, "typeOf", T::String));
    m.push_back(Method(215, "xmlOf", T::Variant, {Arg("AText", T::String)}));
    m.push_back(Method(216, "kindOf", T::String, {Arg("AValue", T::Variant)}));
    return Interface("IvexaFrameTest", "{20233A1A-6465-4B8E-94D3-8CFB5B31676A}", "vexaFrameTest",
                     std::move(m));
  }();
  static const ClassInfo cls =
      Class("vexaReports", "vexaFrameTest", "{A0C8A031-BA90-4E22-9159-98515593D4C2}", &iface);
  return cls;
}

TFrameTestObject::TFrameTestObject() : AutomationObject(FrameTestClass()) {
  // The defaults fill the omitted arguments, so echo("a") returns "a|3|true|dflt".
  Bind("echo", [](CallArgs& a) {
    return Variant(a.Str(0) + "|" + std::to_string(a.Int(1)) + "|" + (a.Bool(2) ? "true" : "false") +
                   "|" + a.Str(3));
  });
  BindProperty("Caption", caption_);
  BindProperty("Count", count_);
  BindProperty("Flag", flag_);
  Bind("fail", [](CallArgs& a) -> Variant { throw std::runtime_error(a.Str(0)); });
  Bind("failCom", [](CallArgs& a) -> Variant { throw ComError(a.Int(0), a.Str(1)); });
  Bind("callBack", [](CallArgs& a) {
    ScriptFunctionPtr f = a.Function(0);
    // A null function argument ends the call with an error instead of being called.
    if (!f) throw std::runtime_error("Не задана функция обратного вызова");
    // The callback's result is used here: one more than it returned.
    return Variant(f->Call({Variant(a.Int(1))}).ToInt() + 1);
  });
  Bind("sum", [](CallArgs& a) { return Variant(a.Int(0) + a.Int(1)); });
  // The child gets this object's caption with a prefix, so a parent captioned "x" makes a child
  // captioned "child of x".
  Bind("makeChild", [this](CallArgs&) {
    auto child = MakeRef<TFrameTestObject>();
    PutProperty(*child, "Caption", Variant("child of " + caption_));
    return Variant(ObjectRef(child));
  });
  // Returns its argument unconverted; when the argument is omitted, this is the declared default,
  // an empty Variant.
  Bind("echoVariant", [](CallArgs& a) { return a[0]; });
  BindPut("onEvent", [this](CallArgs& a) {
    onEvent_ = a.Function(0);
    return Variant();
  });
  Bind("fire", [this](CallArgs& a) {
    // With no handler set, fire returns Null rather than failing; otherwise the handler gets the
    // caption and the value, and its result is returned.
    if (!onEvent_) return Variant::Null();
    return onEvent_->Call({Variant(caption_), a[0]});
  });
  Bind("typeOf", [](CallArgs&) { return Variant("vexaFrameTest"); });
  Bind("xmlOf", [](CallArgs& a) { return Variant(XmlDocument{a.Str(0)}); });
  Bind("kindOf", [](CallArgs& a) { return Variant(VarTypeName(a[0].Type())); });
}

}  // namespace vexa
