/*
 * Appends the elements of a data file to a caller's string, with layout details such as line
 * breaks taken from a TDataXmlLayout. Names and values pass through a quick check, so pure ASCII
 * text with nothing to escape is copied unchanged. Only text that needs it is escaped and
 * re-encoded. Cell keeps track of the open line, so a caller gives cells one after another and the
 * line elements open and close around them.
 */
#include "data/data_xml_writer.h"

#include "base/utf8.h"
#include "base/xml_writer.h"

namespace vexa {

namespace {

// True for any byte from 0x80 up (non-ASCII UTF-8 that must be re-encoded) or any XML special
// character; a CR counts only when `value` is set.
bool NeedsEscaping(std::string_view text, bool value) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '&' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        (value && c == '\r'))
      return true;
  }
  return false;
}

}  // namespace

void AppendXmlCp1251(std::string& out, std::string_view text) {
  // Most values are plain ASCII with nothing to escape: copy them as they are.
  if (!NeedsEscaping(text, false)) {
    out += text;
    return;
  }
  out += EncodeXmlCp1251(EscapeXml(text));
}

std::string EscapeXmlValue(std::string_view text) {
  std::string escaped = EscapeXml(text);
  if (escaped.find('\r') != std::string::npos) escaped = ReplaceAll(escaped, "\r", "&#13;");
  return escaped;
}

void AppendXmlValueCp1251(std::string& out, std::string_view text) {
  if (!NeedsEscaping(text, true)) {
    out += text;
    return;
  }
  out += EncodeXmlCp1251(EscapeXmlValue(text));
}

void TDataXmlWriter::OpenNamed(std::string_view start, std::string_view name) {
  out_ += start;
  AppendXmlCp1251(out_, name);
  out_ += "\">";
  out_ += layout_.lineBreak;
}

void TDataXmlWriter::CloseElement(std::string_view end) {
  out_ += end;
  out_ += layout_.lineBreak;
}

void TDataXmlWriter::OpenClone(int number) {
  out_ += "<clone id=\"";
  out_ += std::to_string(number);
  out_ += "\">";
  out_ += layout_.lineBreak;
}

void TDataXmlWriter::OpenParams() {
  out_ += "<line id=\"params\">";
  if (layout_.paramsOpenOnOwnLine) out_ += layout_.lineBreak;
}

void TDataXmlWriter::Param(std::string_view name, std::string_view value) {
  out_ += "<col id=\"";
  AppendXmlCp1251(out_, name);
  out_ += "\">";
  Value(value);
  out_ += "</col>";
}

void TDataXmlWriter::Cell(int line, int column, std::string_view value) {
  if (!lineOpen_ || line != openLine_) {
    EndLine();
    out_ += "<line id=\"";
    out_ += std::to_string(line);
    out_ += "\">";
    openLine_ = line;
    lineOpen_ = true;
  }
  out_ += "<col id=\"";
  out_ += std::to_string(column);
  out_ += "\">";
  Value(value);
  out_ += "</col>";
}

void TDataXmlWriter::EndLine() {
  if (!lineOpen_) return;
  lineOpen_ = false;
  CloseElement("</line>");
}

void TDataXmlWriter::CloseTable() {
  // Closes a still-open line so that it never ends up outside its table.
  EndLine();
  CloseElement("</table>");
}

void TDataXmlWriter::Value(std::string_view value) {
  // Reversal happens before escaping, so character references stay readable rather than being
  // reversed.
  if (reverse_) {
    AppendXmlValueCp1251(out_, Utf8Reverse(value));
  } else {
    AppendXmlValueCp1251(out_, value);
  }
}

}  // namespace vexa
