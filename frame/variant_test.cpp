/*
 * Checks Variant's automation conversions case by case: string forms, numeric and boolean readings
 * with their rounding and errors, and equality by type. ErrorOf runs a conversion and returns the
 * DispatchError code it throws, and each failing case is compared against kDispETypeMismatch or
 * kDispEOverflow.
 */
#include "frame/variant.h"

#include <gtest/gtest.h>

#include "frame/automation.h"
#include "frame/dispatch_error.h"

namespace vexa {
namespace {

// Returns 0 when nothing is thrown, so a conversion that succeeds where it should fail breaks the
// EXPECT_EQ. Exceptions other than DispatchError are not caught and fail the test.
HResult ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DispatchError& e) {
    return e.Code();
  }
  return 0;
}

TEST(Variant, ConvertsToStringByAutomationRules) {
  struct Case {
    Variant value;
    std::string text;
  } cases[] = {
      {Variant(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(-42), "-42"},
      {Variant(2.5), "2.5"},
      {Variant(1e20), "1E20"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant("абв"), "абв"},
      {Variant(XmlDocument{"<a/>"}), "<a/>"},
  };
  // 0.1 + 0.2 is slightly above 0.3 as a double but prints as "0.3", because ToString writes at
  // most 15 significant digits.
  for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text) << c.value.Describe();
  EXPECT_EQ(ErrorOf([] { Variant::Null().ToString(); }), kDispETypeMismatch);
  EXPECT_EQ(ErrorOf([] { Variant(ObjectRef()).ToString(); }), kDispETypeMismatch);
}

TEST(Variant, ConvertsToNumbersAndBooleans) {
  EXPECT_EQ(Variant(true).ToInt(), -1);
  EXPECT_EQ(Variant().ToInt(), 0);
  EXPECT_EQ(Variant(" 12 ").ToInt(), 12);
  EXPECT_EQ(Variant("2.5").ToInt(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).ToInt(), 4);
  EXPECT_EQ(Variant(-2.5).ToInt(), -2);
  EXPECT_DOUBLE_EQ(Variant("1.25").ToDouble(), 1.25);
  EXPECT_EQ(ErrorOf([] { Variant("1,25").ToDouble(); }), kDispETypeMismatch);
  EXPECT_EQ(ErrorOf([] { Variant("").ToInt(); }), kDispETypeMismatch);
  EXPECT_EQ(ErrorOf([] { Variant("abc").ToInt(); }), kDispETypeMismatch);
  // 3e9 exceeds the int32 maximum of 2147483647, so this throws overflow, not mismatch.
  EXPECT_EQ(ErrorOf([] { Variant(3e9).ToInt(); }), kDispEOverflow);
  EXPECT_EQ(ErrorOf([] { Variant::Null().ToInt(); }), kDispETypeMismatch);

  EXPECT_TRUE(Variant(7).ToBool());
  EXPECT_TRUE(Variant(-0.5).ToBool());
  EXPECT_FALSE(Variant(0).ToBool());
  EXPECT_FALSE(Variant().ToBool());
  EXPECT_TRUE(Variant("TRUE").ToBool());
  EXPECT_FALSE(Variant(" false ").ToBool());
  EXPECT_TRUE(Variant("-1").ToBool());
  EXPECT_FALSE(Variant("0").ToBool());
  EXPECT_EQ(ErrorOf([] { Variant("yes").ToBool(); }), kDispETypeMismatch);
}

TEST(Variant, ComparesByTypeAndValue) {
  EXPECT_EQ(Variant(1), Variant(1));
  // Same number, different alternatives: Int and Double never compare equal.
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant(), Variant::Null());
  EXPECT_TRUE(Variant::Null().IsNothing());
  EXPECT_TRUE(Variant(ObjectRef()).IsNothing());
  EXPECT_FALSE(Variant("").IsNothing());
}

}  // namespace
}  // namespace vexa
