#pragma once
// The host's own JSON reader. It reads objects (fields looked up by exact
// name), lists, strings, numbers ("." as decimal point), true, false and
// null, skipping whitespace between tokens. In strings and field names only
// two escapes are decoded, in this order: \" becomes " and then \\ becomes
// \; every other backslash sequence (\n, \u0041 ...) stays as written, so
// page paths with doubled backslashes arrive with single ones and nothing
// else is reinterpreted. Malformed text raises EJsonError whose message
// gives the position in bytes from the start of the text.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::crypto {

class EJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonField;

struct JsonValue {
  enum class Type { Null, Bool, Number, String, List, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // string value
  std::vector<JsonValue> items;                            // list
  std::vector<JsonField> fields;   // object, in order

  // The field `name` (exact case, the first of that name), or null.
  const JsonValue* Field(std::string_view name) const;
  JsonValue* Field(std::string_view name);
};

// Reads one value; text after it (other than whitespace) is an error.
JsonValue ParseJson(std::string_view text);

struct JsonField {
  std::string name;
  JsonValue value;
};

}  // namespace vexa::crypto
