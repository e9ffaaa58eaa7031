#pragma once
// The program's event-based XML reader, over expat.
//
// Event contract (data files, templates, coders and the formula reader all
// rely on it):
//  - StartElement with the element name and its attributes, attribute values
//    trimmed of blanks and control characters;
//  - character data is collected from the latest start or end tag on and is
//    discarded by the next start tag;
//  - at each end tag, when character data was collected, Text delivers it
//    trimmed (possibly empty) just before EndElement;
//  - EndDocument once the input has been read (also after a parse error in
//    silent mode, so readers can finish what they collected).
// Comments and processing instructions are not reported. Names and texts are
// UTF-8 whatever the document's encoding; "windows-1251" is understood in
// addition to the encodings expat knows.
//
// Input is read in blocks from a stream, so memory does not depend on the
// size of the document.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/stream.h"

namespace vexa {

struct XmlAttribute {
  std::string name;
  std::string value;  // trimmed
};

class XmlAttributes {
 public:
  std::vector<XmlAttribute> items;
  // The value of `name` (exact match), or `fallback` when absent.
  const std::string& Get(std::string_view name, const std::string& fallback = Empty()) const;
  bool Has(std::string_view name) const;

 private:
  static const std::string& Empty();
};

class IXmlEventHandler {
 public:
  virtual ~IXmlEventHandler() = default;
  virtual void StartElement(const std::string& name, const XmlAttributes& attrs) = 0;
  virtual void Text(const std::string& text) = 0;
  virtual void EndElement(const std::string& name) = 0;
  virtual void EndDocument() {}
};

// A malformed document in strict mode. Carries expat's message and position.
class EXmlParseError : public std::runtime_error {
 public:
  EXmlParseError(const std::string& message, long line, long column)
      : std::runtime_error(message), line_(line), column_(column) {}
  long Line() const { return line_; }
  long Column() const { return column_; }

 private:
  long line_;
  long column_;
};

enum class XmlErrors {
  Silent,  // a parse error or unreadable input ends reading; events so far stand
  Throw    // the same faults raise EXmlParseError / EStreamError
};

struct XmlReadResult {
  bool ok = true;
  std::string error;  // empty when ok
  long line = 0;
  long column = 0;
};

// Reads the whole stream, calling the handler. A handler may throw to stop
// reading; its exception propagates unchanged in both modes.
XmlReadResult ReadXml(TStream& input, IXmlEventHandler& handler, XmlErrors mode = XmlErrors::Silent);
XmlReadResult ReadXmlString(std::string_view document, IXmlEventHandler& handler,
                            XmlErrors mode = XmlErrors::Silent);
// Reads a local file. A missing or unreadable file counts as a fault
// (silent: nothing is read, EndDocument is still delivered).
XmlReadResult ReadXmlFile(const std::string& path, IXmlEventHandler& handler,
                          XmlErrors mode = XmlErrors::Silent);

}  // namespace vexa
