/*
 * Tests the dispatch frame on TFrameTestObject. The tests cover name lookup without regard to
 * case, defaults for omitted arguments, rejection before the handler runs, error codes and
 * messages, property access, script callbacks and reference counts. Each fixture test starts with
 * a fresh object held by a Ref. CallFails captures the AutomationError that a call is expected to
 * throw.
 */
#include "frame/automation.h"

#include <gtest/gtest.h>

#include "frame/testplugin/frame_test_class.h"

namespace vexa {
namespace {

// A call that does not throw records a test failure and returns a blank error, so the test can
// continue.
AutomationError CallFails(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationError& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail";
  return AutomationError(0, "", "", "");
}

class Dispatch : public ::testing::Test {
 protected:
  Ref<TFrameTestObject> obj = MakeRef<TFrameTestObject>();
};

TEST_F(Dispatch, ResolvesNamesWithoutRegardToCase) {
  // The dispids 201 and 202 come from the test class's interface.
  EXPECT_EQ(obj->GetIdOfName("echo"), 201);
  EXPECT_EQ(obj->GetIdOfName("ECHO"), 201);
  EXPECT_EQ(obj->GetIdOfName("caption"), 202);
  EXPECT_EQ(obj->GetIdOfName("nosuch"), -1);
  EXPECT_EQ(Invoke(*obj, "EcHo", {"x"}).AsString(), "x|3|true|dflt");
  EXPECT_EQ(CallFails([&] { Invoke(*obj, "nosuch"); }).Code(), kDispEUnknownName);
}

TEST_F(Dispatch, OmittedOptionalArgumentsTakeTheirDefaults) {
  // echo joins its four parameters with "|". Defaults 3, true and "dflt" fill in from the right
  // for every argument left out.
  EXPECT_EQ(Invoke(*obj, "echo", {"a"}).AsString(), "a|3|true|dflt");
  EXPECT_EQ(Invoke(*obj, "echo", {"a", 7}).AsString(), "a|7|true|dflt");
  EXPECT_EQ(Invoke(*obj, "echo", {"a", 7, false}).AsString(), "a|7|false|dflt");
  EXPECT_EQ(Invoke(*obj, "echo", {"a", 7, 0, "z"}).AsString(), "a|7|false|z");
  // An explicit empty value is a value, not an omission.
  EXPECT_EQ(Invoke(*obj, "echo", {"a", Variant(), Variant()}).AsString(), "a|0|false|dflt");
  EXPECT_TRUE(Invoke(*obj, "echoVariant").IsEmpty());
}

TEST_F(Dispatch, ConvertsArgumentsBeforeTheBodyRuns) {
  EXPECT_EQ(Invoke(*obj, "sum", {"2", 3.0}).AsInt(), 5);
  // true converts to the integer -1, so the sum is 0.
  EXPECT_EQ(Invoke(*obj, "sum", {true, 1}).AsInt(), 0);  // true is -1
  EXPECT_EQ(Invoke(*obj, "echo", {1.5, "4", "True"}).AsString(), "1.5|4|true|dflt");

  struct Bad {
    std::vector<Variant> args;
    HResult code;
  } bad[] = {
      {{"x", "many"}, kDispETypeMismatch},
      {{"x", 1, "maybe"}, kDispETypeMismatch},
      {{Variant::Null()}, kDispETypeMismatch},
      {{"x", 1e12}, kDispEOverflow},
      {{}, kDispEParamNotOptional},
      {{"x", 1, true, "y", "extra"}, kDispEBadParamCount},
  };
  for (const Bad& b : bad) {
    AutomationError e = CallFails([&] { Invoke(*obj, "echo", b.args); });
    EXPECT_EQ(e.Code(), b.code);
    EXPECT_EQ(e.Description(), StandardErrorText(b.code));
  }
  // The body did not run: Count was not touched and calls still work.
  EXPECT_EQ(Invoke(*obj, "echo", {"ok"}).AsString(), "ok|3|true|dflt");
}

TEST_F(Dispatch, ErrorsCarryTheMessageUnchangedAndTheObjectStaysUsable) {
  AutomationError e = CallFails([&] { Invoke(*obj, "fail", {"Файл не найден: a.xml"}); });
  EXPECT_EQ(e.Code(), kEUnexpected);
  EXPECT_EQ(e.Description(), "Файл не найден: a.xml");
  EXPECT_EQ(e.Source(), "vexaReports.vexaFrameTest");
  EXPECT_EQ(e.Interface(), "IvexaFrameTest");

  // A failed call into another component keeps its code.
  e = CallFails([&] { Invoke(*obj, "failCom", {static_cast<int32_t>(0x800401F3), "нет класса"}); });
  EXPECT_EQ(e.Code(), static_cast<HResult>(0x800401F3));
  EXPECT_EQ(e.Description(), "нет класса");

  PutProperty(*obj, "Count", 4);
  EXPECT_EQ(GetProperty(*obj, "count").AsInt(), 4);
}

TEST_F(Dispatch, PropertiesReadAndWrite) {
  PutProperty(*obj, "Caption", "Отчет");
  EXPECT_EQ(GetProperty(*obj, "CAPTION").AsString(), "Отчет");
  EXPECT_EQ(Invoke(*obj, "Caption").AsString(), "Отчет");  // a call reads too
  PutProperty(*obj, "Flag", "-1");
  EXPECT_EQ(GetProperty(*obj, "Flag"), Variant(true));
  // 2.5 written to an integer property reads back as 2.
  PutProperty(*obj, "Count", 2.5);
  EXPECT_EQ(GetProperty(*obj, "Count"), Variant(2));

  // Writing a read-only member, reading a method as a property.
  EXPECT_EQ(CallFails([&] { PutProperty(*obj, "typeOf", "x"); }).Code(), kDispEMemberNotFound);
  EXPECT_EQ(CallFails([&] { GetProperty(*obj, "echo"); }).Code(), kDispEMemberNotFound);
  // A declared member the class has not bound.
  EXPECT_EQ(CallFails([&] { Invoke(*obj, "unbound"); }).Code(), kDispEMemberNotFound);
}

TEST_F(Dispatch, CallbacksRunSynchronouslyAndTheirResultIsUsed) {
  std::vector<Variant> seen;
  ScriptFunctionPtr cb = MakeScriptFunction([&](const std::vector<Variant>& args) {
    seen = args;
    return Variant("41");
  });
  // The callback receives 10 and returns "41", and the method's result is 42.
  EXPECT_EQ(Invoke(*obj, "callBack", {Variant(cb), 10}), Variant(42));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], Variant(10));

  ScriptFunctionPtr failing = MakeScriptFunction(
      [](const std::vector<Variant>&) -> Variant { throw std::runtime_error("сбой в сценарии"); });
  EXPECT_EQ(CallFails([&] { Invoke(*obj, "callBack", {Variant(failing), 1}); })
                .Description(),
            "сбой в сценарии");
  // For a null callback the handler reports its own message.
  EXPECT_EQ(CallFails([&] { Invoke(*obj, "callBack", {Variant::Null(), 1}); }).Description(),
            "Не задана функция обратного вызова");
  // Text where an object is expected fails conversion before the handler runs.
  EXPECT_EQ(CallFails([&] { Invoke(*obj, "callBack", {"text", 1}); }).Code(), kDispETypeMismatch);
}

TEST_F(Dispatch, ObjectsAreCountedReferences) {
  EXPECT_EQ(obj->RefCount(), 1);
  PutProperty(*obj, "Caption", "p");
  // The returned Variant holds the child's only reference, and passing the child through
  // echoVariant leaves no extra reference.
  Variant child = Invoke(*obj, "makeChild");
  ASSERT_EQ(child.Type(), VarType::Object);
  EXPECT_EQ(child.AsObject()->RefCount(), 1);
  EXPECT_EQ(GetProperty(*child.AsObject(), "Caption").AsString(), "child of p");
  EXPECT_EQ(Invoke(*obj, "echoVariant", {child}), child);
  EXPECT_EQ(child.AsObject()->RefCount(), 1);

  void* p = nullptr;
  // A successful QueryInterface adds a reference, which Release then undoes.
  EXPECT_EQ(obj->QueryInterface(kIIDDispatch, &p), 0);
  EXPECT_EQ(p, obj.get());
  EXPECT_EQ(obj->RefCount(), 2);
  obj->Release();
  // An unsupported IID gives ENoInterface and sets the output to null.
  EXPECT_EQ(obj->QueryInterface(kIIDClassFactory, &p), kENoInterface);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(obj->TypeInfoCount(), 1);
  EXPECT_EQ(obj->TypeInfo(0).name, "IvexaFrameTest");
  EXPECT_THROW(obj->TypeInfo(1), DispatchError);
}

TEST(Binding, UnknownMembersAreProgrammingErrors) {
  // Binding fails in the constructor, so creating the object throws. MakeHash cannot be bound as a
  // write.
  struct Wrong : AutomationObject {
    Wrong() : AutomationObject("vexaSigns") { Bind("NoSuchMember", [](CallArgs&) { return Variant(); }); }
  };
  struct WrongPut : AutomationObject {
    WrongPut() : AutomationObject("vexaSigns") { BindPut("MakeHash", [](CallArgs&) { return Variant(); }); }
  };
  EXPECT_THROW(MakeRef<Wrong>(), std::logic_error);
  EXPECT_THROW(MakeRef<WrongPut>(), std::logic_error);
}

}  // namespace
}  // namespace vexa
