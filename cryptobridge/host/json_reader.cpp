/*
 * Parses JSON text into a JsonValue tree with a recursive-descent Reader that walks a string_view
 * by one byte offset. ParseJson builds one Reader per call, and ReadDocument reads one value and
 * then refuses anything but whitespace after it. ReadValue picks the object, list, string, number
 * or literal reader from the first character, and the container readers call ReadValue back one
 * level deeper. Each error throws EJsonError at the first bad byte, so no partial tree is ever
 * returned. Strings are copied out, so the result does not refer to the input text.
 */
#include "cryptobridge/host/json_reader.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <tuple>
#include <utility>

namespace vexa::crypto {

// Linear scan in stored order with exact byte comparison. ReadObject keeps every field it reads,
// so with duplicate names the first one wins.
const JsonValue* JsonValue::Field(std::string_view name) const {
  for (const JsonField& f : fields)
    if (f.name == name) return &f.value;
  return nullptr;
}

JsonValue* JsonValue::Field(std::string_view name) {
  // Reuses the const lookup and casts constness back, which is sound because *this is non-const
  // here. HandleParsedRequest moves string values out through this overload.
  return const_cast<JsonValue*>(std::as_const(*this).Field(name));
}

namespace {

// Nesting deeper than this is refused: a request is flat, and a page cannot
// make the reader exhaust the stack.
constexpr int kMaxDepth = 200;

// Fills the single %d of `pattern` with the position, cast to int. The 160-byte buffer cuts off
// longer messages.
std::string Format(const char* pattern, size_t pos) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, static_cast<int>(pos));
  return buf;
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  JsonValue ReadDocument() {
    JsonValue v = ReadValue(0);
    SkipBlanks();
    if (pos_ < s_.size()) Unexpected();
    return v;
  }

 private:
  [[noreturn]] void Unexpected() {
    // Up to 20 bytes from the failure point go into the message; at the end of the text this part
    // is empty.
    std::string rest(s_.substr(pos_, 20));
    char buf[200];
    std::snprintf(buf, sizeof buf, "Unexpected character at position %d - %.20s", static_cast<int>(pos_),
                  rest.c_str());
    throw EJsonError(buf);
  }
  [[noreturn]] void Fail(const char* pattern, size_t pos) { throw EJsonError(Format(pattern, pos)); }

  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
      ++pos_;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return s_[pos_]; }

  JsonValue ReadValue(int depth) {
    // The top value is at depth 0, and each enclosing list or object adds one. A value at depth
    // 201 is refused here, before recursion goes any deeper.
    if (depth > kMaxDepth) Unexpected();
    SkipBlanks();
    if (AtEnd()) Fail("Missing property value at position %d", pos_);
    char c = Peek();
    if (c == '{') return ReadObject(depth);
    if (c == '[') return ReadList(depth);
    if (c == '"') {
      JsonValue v;
      v.type = JsonValue::Type::String;
      v.text = ReadString();
      return v;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber();
    for (auto [word, type, value] : {std::tuple{"true", JsonValue::Type::Bool, true},
                                     std::tuple{"false", JsonValue::Type::Bool, false},
                                     std::tuple{"null", JsonValue::Type::Null, false}}) {
      std::string_view w = word;
      // substr stops at the end of the text, so "tru" cannot match "true" and falls through to
      // Unexpected at position 0. Only the word itself is compared, so "nullx" reads null and
      // leaves x for ReadDocument to refuse.
      if (s_.substr(pos_, w.size()) == w) {
        pos_ += w.size();
        JsonValue v;
        v.type = type;
        v.boolean = value;
        return v;
      }
    }
    Unexpected();
  }

  // The text between the quotes with the two escapes decoded. A backslash
  // keeps the character after it inside the string. Control characters
  // must come escaped: a raw one (a NUL above all) would cut or bend a path
  // made of the text.
  std::string ReadString() {
    size_t start = pos_;
    // start stays on the opening quote for the unterminated-string message; pos_ and end move to
    // the first content byte.
    size_t end = ++pos_;
    auto next = [&] {
      if (end >= s_.size()) Fail("Unterminated string at position %d", start);
      // The unsigned cast lets bytes 0x80 and above, as in UTF-8 text, pass as non-control.
      if (static_cast<unsigned char>(s_[end]) < 0x20) Fail("Control character in string at position %d", end);
      return s_[end];
    };
    // This first pass only finds the closing quote. After a backslash the next byte is validated
    // and skipped, so an escaped quote does not end the string, and a backslash as the last byte
    // gives "Unterminated string".
    for (char c; (c = next()) != '"'; ++end) {
      if (c == '\\') {
        ++end;
        next();
      }
    }
    // One pass, into a string of the final size: a request may carry a
    // value of many megabytes.
    std::string text;
    text.reserve(end - pos_);
    for (size_t i = pos_; i < end; ++i) {
      // A backslash before a quote or a backslash is dropped and the next byte copied as is, so
      // the four bytes \\\" become \". i + 1 is always below end here, because the scan consumed a
      // byte after every backslash.
      if (s_[i] == '\\' && (s_[i + 1] == '"' || s_[i + 1] == '\\')) ++i;
      text += s_[i];
    }
    pos_ = end + 1;
    return text;
  }

  JsonValue ReadNumber() {
    size_t start = pos_;
    if (Peek() == '-') ++pos_;
    auto digits = [&] {
      size_t from = pos_;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
      return pos_ > from;
    };
    if (!digits()) Unexpected();
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      // "1.x" reports position 2, the byte after the point.
      if (!digits()) Fail("Missing fractional part of a floating-point number at position %d", pos_);
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      size_t expStart = pos_;
      // The exponent needs a digit, and a point after it is refused here rather than left as
      // trailing text: "1e2.5" reports position 2, the first exponent byte.
      if (!digits() || (!AtEnd() && Peek() == '.'))
        Fail("Exponent of the number is not integer at position %d", expStart);
    }
    JsonValue v;
    v.type = JsonValue::Type::Number;
    std::string_view literal = s_.substr(start, pos_ - start);
    // from_chars leaves v.number unchanged when the magnitude is out of range, so the branch below
    // sets it.
    auto r = std::from_chars(literal.data(), literal.data() + literal.size(), v.number);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond what a double holds: infinity, or zero for a tiny magnitude.
      bool tiny = literal.find("e-") != std::string_view::npos || literal.find("E-") != std::string_view::npos;
      v.number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      if (literal[0] == '-') v.number = -v.number;
    }
    return v;
  }

  JsonValue ReadList(int depth) {
    JsonValue v;
    v.type = JsonValue::Type::List;
    ++pos_;
    SkipBlanks();
    if (!AtEnd() && Peek() == ']') {
      ++pos_;
      return v;
    }
    while (true) {
      SkipBlanks();
      if (AtEnd()) throw EJsonError("Missing closing bracket for array");
      // Covers "[1,,2]" (position 3), "[,1]" and a trailing comma as in "[1,]".
      if (Peek() == ',' || Peek() == ']') Fail("Empty element at position %d", pos_);
      v.items.push_back(ReadValue(depth + 1));
      SkipBlanks();
      if (AtEnd()) throw EJsonError("Missing closing bracket for array");
      char c = s_[pos_++];
      if (c == ']') return v;
      if (c != ',') {
        // The step back makes Unexpected report the offending byte, not the one after it.
        --pos_;
        Unexpected();
      }
    }
  }

  JsonValue ReadObject(int depth) {
    JsonValue v;
    v.type = JsonValue::Type::Object;
    ++pos_;
    SkipBlanks();
    if (!AtEnd() && Peek() == '}') {
      ++pos_;
      return v;
    }
    while (true) {
      SkipBlanks();
      if (AtEnd()) Unexpected();
      // After a comma, "}" also lands here, so a trailing comma in an object is refused as an
      // unquoted name.
      if (Peek() != '"') Fail("Unquoted property name at position %d", pos_);
      size_t namePos = pos_;
      std::string name = ReadString();
      // namePos is the opening quote, so {"":1} reports position 1.
      if (name.empty()) Fail("Empty property name at position %d", namePos);
      SkipBlanks();
      if (AtEnd() || Peek() != ':') Fail("Missing property name/value delimiter (:) at position %d", pos_);
      ++pos_;
      SkipBlanks();
      if (AtEnd() || Peek() == ',' || Peek() == '}') Fail("Missing property value at position %d", pos_);
      JsonValue value = ReadValue(depth + 1);
      v.fields.push_back({std::move(name), std::move(value)});
      SkipBlanks();
      if (AtEnd()) Unexpected();
      char c = s_[pos_++];
      if (c == '}') return v;
      if (c != ',') {
        --pos_;
        Unexpected();
      }
    }
  }

  // A view only: the text passed to ParseJson must outlive the Reader, which lives for that one
  // call.
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

JsonValue ParseJson(std::string_view text) { return Reader(text).ReadDocument(); }

}  // namespace vexa::crypto
