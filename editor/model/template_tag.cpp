/*
 * Appends XML element lines to a caller-owned string. A TTemplateTag writes "<name" when built and
 * adds attributes through Attr. Open, Close or CloseWithText then ends the tag. The tag keeps only
 * a view of the name, which must stay valid until it closes.
 */
#include "editor/model/template_tag.h"

#include "base/utf8.h"
#include "base/xml_writer.h"

namespace vexa {

namespace {

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  std::string escaped = EscapeXml(text);
  // Most values hold no CR, LF or TAB, so the escaped text goes out unchanged.
  if (escaped.find_first_of("\r\n\t") == std::string::npos) {
    out += escaped;
    return;
  }
  // Done after EscapeXml, so the '&' of the inserted references is not escaped again.
  escaped = ReplaceAll(escaped, "\r", "&#13;");
  // In text content, LF and TAB stay literal; only CR becomes a reference.
  if (attribute) escaped = ReplaceAll(ReplaceAll(escaped, "\n", "&#10;"), "\t", "&#9;");
  out += escaped;
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) { AppendEscaped(out, text, false); }
void AppendEscapedAttr(std::string& out, std::string_view text) { AppendEscaped(out, text, true); }

TTemplateTag::TTemplateTag(std::string& out, std::string_view name) : out_(out), name_(name) {
  out_ += '<';
  out_ += name;
}

void TTemplateTag::Attr(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  AppendEscapedAttr(out_, value);
  out_ += '"';
  ++attrs_;
}

void TTemplateTag::Attr(std::string_view name, int64_t value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += std::to_string(value);
  out_ += '"';
  ++attrs_;
}

void TTemplateTag::Open() { out_ += ">\r\n"; }

void TTemplateTag::Close() { out_ += "/>\r\n"; }

void TTemplateTag::CloseWithText(std::string_view text) {
  if (text.empty()) {
    Close();
    return;
  }
  out_ += '>';
  AppendEscapedText(out_, text);
  out_ += "</";
  out_ += name_;
  out_ += ">\r\n";
}

}  // namespace vexa
