/*
 * Checks ParseJson against its reading rules: field order and exact-name lookup, number overflow,
 * the two decoded escapes, exact error messages with byte positions, refusal of raw control
 * characters in values and names, and the depth limit. Failing inputs are table-driven, and each
 * must throw EJsonError with exactly the expected text.
 */
#include "cryptobridge/host/json_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vexa::crypto {
namespace {

TEST(JsonReader, ReadsValuesAndKeepsFieldOrder) {
  // Blanks around tokens and around the whole document are skipped; -2.5e1 reads as -25.
  JsonValue v = ParseJson(" {\"a\" : [1, -2.5e1, true, false, null], \"b\":{}, \"c\":\"x\"} ");
  ASSERT_EQ(v.type, JsonValue::Type::Object);
  const JsonValue* a = v.Field("a");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->items.size(), 5u);
  EXPECT_EQ(a->items[1].number, -25.0);
  EXPECT_TRUE(a->items[2].boolean);
  EXPECT_EQ(a->items[4].type, JsonValue::Type::Null);
  EXPECT_EQ(v.Field("c")->text, "x");
  EXPECT_EQ(v.Field("C"), nullptr);  // exact names only
  // Out-of-range literals do not throw: 1e999 becomes infinity, and -1e-999 becomes negative zero,
  // which compares equal to 0.0.
  EXPECT_EQ(ParseJson("1e999").number, std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseJson("-1e-999").number, 0.0);
}

TEST(JsonReader, DecodesOnlyQuoteAndBackslashEscapes) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {R"("C:\\dir\\file.txt")", R"(C:\dir\file.txt)"},
      {R"("a\"b")", "a\"b"},
      {R"("C:\new\table")", R"(C:\new\table)"},   // \n and \t stay as written
      {R"("\u0041")", R"(\u0041)"},
      {R"("\\\"")", "\\\""},                         // \\\" : \" first, then \\ -> \"
      {"\"Иванов\"", "Иванов"},
  };
  // In the escape-order row, the four bytes backslash, backslash, backslash, quote decode to one
  // backslash followed by one quote.
  for (const Case& c : cases) EXPECT_EQ(ParseJson(c.json).text, c.text) << c.json;
}

TEST(JsonReader, ReportsMalformedTextWithBytePositions) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {"{\"a\":1} x", "Unexpected character at position 8 - x"},
      {"{\"a\":\"abc", "Unterminated string at position 5"},
      {"{a:1}", "Unquoted property name at position 1"},
      {"{\"\":1}", "Empty property name at position 1"},
      {"{\"a\" 1}", "Missing property name/value delimiter (:) at position 5"},
      {"{\"a\":}", "Missing property value at position 5"},
      {"[1,2", "Missing closing bracket for array"},
      {"[1,,2]", "Empty element at position 3"},
      {"1.x", "Missing fractional part of a floating-point number at position 2"},
      {"1e2.5", "Exponent of the number is not integer at position 2"},
      {"", "Missing property value at position 0"},
      {"tru", "Unexpected character at position 0 - tru"},
  };
  for (const Case& c : cases) {
    try {
      ParseJson(c.json);
      // Reaching here means the text was accepted; ADD_FAILURE does not stop the loop, so later
      // cases still run.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const EJsonError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.json;
    }
  }
}

TEST(JsonReader, RefusesRawControlCharactersInStrings) {
  using namespace std::string_literals;
  struct Case {
    std::string json;
    int position;
  } cases[] = {
      {"{\"path\":\"/etc/passwd\0.x\"}"s, 20},
      {"\"a\\\0\""s, 3},       // not even after a backslash
      {"\"line\nbreak\""s, 5},
      {"\"\ttab\""s, 1},
      {"\"\x1f\""s, 1},
      {"{\"na\x01me\":1}"s, 4},  // names too
  };
  for (const Case& c : cases) {
    try {
      ParseJson(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const EJsonError& e) {
      // Each position is that of the control byte itself. In the escaped-NUL case it is 3, after
      // quote, a and backslash, so an escape does not let the byte through.
      EXPECT_EQ(e.what(), "Control character in string at position " + std::to_string(c.position)) << c.json;
    }
  }
  // Escaped, they stay as written; DEL and non-ASCII text are no control characters.
  EXPECT_EQ(ParseJson(R"("a\u0000b\n")").text, R"(a\u0000b\n)");
  // Bytes from 0x7f up are not below 0x20 once read as unsigned, so they are copied unchanged.
  EXPECT_EQ(ParseJson("\"\x7f\xd0\x96\"").text, "\x7f\xd0\x96");
}

TEST(JsonReader, RefusesNestingDeepEnoughToExhaustTheStack) {
  // 100000 opening brackets: the depth check throws at level 201, long before the end of the text
  // is reached.
  std::string deep(100000, '[');
  EXPECT_THROW(ParseJson(deep), EJsonError);
}

}  // namespace
}  // namespace vexa::crypto
