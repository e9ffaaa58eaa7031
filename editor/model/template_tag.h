#pragma once
// Writes one element line of a template: "<name a="v" .../>" or
// "<name ...>text</name>", each ended by CR LF. Output is UTF-8; the writer
// encodes the whole document to Windows-1251 at the end.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

class TTemplateTag {
 public:
  TTemplateTag(std::string& out, std::string_view name);
  void Attr(std::string_view name, std::string_view value);
  void Attr(std::string_view name, int64_t value);
  // Ends a start tag whose children follow on the next lines.
  void Open();
  // Ends an element without content.
  void Close();
  // Ends the element with `text` as content (an empty element when empty).
  void CloseWithText(std::string_view text);
  // True once any attribute was written.
  bool HasAttributes() const { return attrs_ > 0; }

 private:
  std::string& out_;
  std::string_view name_;
  int attrs_ = 0;
};

// The five escapes, plus character references for CR (and, in attribute
// values, LF and TAB) so that XML parsers cannot normalise them away.
void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttr(std::string& out, std::string_view text);

}  // namespace vexa
