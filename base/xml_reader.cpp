/*
 * Turns a byte stream into IXmlEventHandler calls by driving expat one block at a time. A Parser
 * owns the expat handle and one ParserState, which every callback receives as user data. OnText
 * collects character data, OnStart drops it, and OnEnd delivers it trimmed just before EndElement.
 * A handler's exception stops expat through Stop and is rethrown by Feed. Finish then either
 * throws in strict mode or delivers EndDocument.
 */
#include "base/xml_reader.h"

#include <sys/random.h>
#include <unistd.h>

#include <expat.h>

#include <chrono>
#include <exception>
#include <memory>

#include "base/cp1251.h"
#include "base/utf8.h"

namespace vexa {

// A function-local static, so Get's default fallback is one object that outlives every call.
const std::string& XmlAttributes::Empty() {
  static const std::string empty;
  return empty;
}

// Returns the first match by linear search; the result refers into items or to fallback, so it is
// valid only while that object lives.
const std::string& XmlAttributes::Get(std::string_view name, const std::string& fallback) const {
  for (const auto& a : items) {
    if (a.name == name) return a.value;
  }
  return fallback;
}

bool XmlAttributes::Has(std::string_view name) const {
  for (const auto& a : items) {
    if (a.name == name) return true;
  }
  return false;
}

namespace {

// Shared by all callbacks of one parser; attrs and name are reused for each element, so references
// handed to the handler are overwritten at the next event.
struct ParserState {
  XML_Parser parser = nullptr;
  IXmlEventHandler* handler = nullptr;
  std::string text;
  // Set by OnText; when false at an end tag, no Text event is sent.
  bool collected = false;
  XmlAttributes attrs;
  std::string name;
  std::exception_ptr failure;  // a handler's exception, rethrown after the parser stops
};

// Must run inside a catch block so current_exception is the handler's; stopping with XML_FALSE
// ends parsing for good and makes the running XML_Parse return an error status.
void Stop(ParserState* st) {
  st->failure = std::current_exception();
  XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<ParserState*>(data);
  // Once a handler has failed, no further handler call is made.
  if (st->failure) return;
  // Character data before a start tag is dropped here.
  st->text.clear();
  st->collected = false;
  st->attrs.items.clear();
  for (int i = 0; atts[i]; i += 2) {
    st->attrs.items.push_back({atts[i], Trim(atts[i + 1])});
  }
  st->name = name;
  try {
    st->handler->StartElement(st->name, st->attrs);
  } catch (...) {
    Stop(st);
  }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto* st = static_cast<ParserState*>(data);
  if (st->failure) return;
  try {
    // The text is copied and the state reset before the handler runs, so each end tag delivers at
    // most one Text.
    if (st->collected) {
      std::string text(TrimView(st->text));
      st->text.clear();
      st->collected = false;
      st->handler->Text(text);
    }
    st->name = name;
    st->handler->EndElement(st->name);
  } catch (...) {
    Stop(st);
  }
}

// expat may split one run of character data over several calls, also at block boundaries, so the
// pieces are appended.
void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  auto* st = static_cast<ParserState*>(data);
  st->text.append(s, static_cast<size_t>(len));
  st->collected = true;
}

int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  // expat calls this only for names it does not know; returning an error for any other name makes
  // the parse fail.
  if (!SameText(name, "windows-1251") && !SameText(name, "cp1251")) return XML_STATUS_ERROR;
  // A single-byte encoding: each of the 256 bytes maps straight to a code point, so no convert
  // function is needed.
  for (int b = 0; b < 256; ++b) info->map[b] = static_cast<int>(Cp1251ToUnicode(static_cast<unsigned char>(b)));
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// The salt of the parser's hash tables, random for each run of the program
// (so that no document can be made to collide them) and drawn once, rather
// than by every parser from the system.
unsigned long HashSalt() {
  static const unsigned long salt = [] {
    unsigned long s = 0;
    // A failed or short read falls back to the clock mixed with the process id.
    if (getrandom(&s, sizeof s, 0) != static_cast<ssize_t>(sizeof s)) {
      s = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<unsigned long>(getpid()) << 32);
    }
    return s;
  }();
  return salt;
}

class Parser {
 public:
  explicit Parser(IXmlEventHandler& handler) {
    st_.handler = &handler;
    st_.parser = XML_ParserCreate(nullptr);
    if (!st_.parser) throw std::bad_alloc();
    XML_SetHashSalt(st_.parser, HashSalt());
    XML_SetUserData(st_.parser, &st_);
    XML_SetElementHandler(st_.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(st_.parser, OnText);
    XML_SetUnknownEncodingHandler(st_.parser, OnUnknownEncoding, nullptr);
  }
  ~Parser() { XML_ParserFree(st_.parser); }

  // Feeds one block; returns false when parsing has ended with an error.
  bool Feed(const char* data, size_t len, bool final) {
    // final is set only for the empty block after the last read, so expat reports unclosed
    // elements. A stored handler exception takes precedence over the parse error it caused, in
    // both modes.
    if (XML_Parse(st_.parser, data, static_cast<int>(len), final ? 1 : 0) == XML_STATUS_OK) return true;
    if (st_.failure) std::rethrow_exception(st_.failure);
    return false;
  }

  XmlReadResult Error() const {
    XmlReadResult r;
    r.ok = false;
    r.error = XML_ErrorString(XML_GetErrorCode(st_.parser));
    r.line = static_cast<long>(XML_GetCurrentLineNumber(st_.parser));
    r.column = static_cast<long>(XML_GetCurrentColumnNumber(st_.parser));
    return r;
  }

  IXmlEventHandler& Handler() { return *st_.handler; }

 private:
  ParserState st_;
};

XmlReadResult Finish(Parser& p, XmlReadResult result, XmlErrors mode) {
  // In strict mode the throw comes before EndDocument, so the handler does not get EndDocument
  // then.
  if (!result.ok && mode == XmlErrors::Throw) {
    throw EXmlParseError(result.error + " (line " + std::to_string(result.line) + ", column " +
                             std::to_string(result.column) + ")",
                         result.line, result.column);
  }
  p.Handler().EndDocument();
  return result;
}

}  // namespace

XmlReadResult ReadXml(TStream& input, IXmlEventHandler& handler, XmlErrors mode) {
  Parser p(handler);
  constexpr size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> buf(new char[kBlock]);
  for (;;) {
    size_t n;
    try {
      n = input.Read(buf.get(), kBlock);
    } catch (const EStreamError& e) {
      if (mode == XmlErrors::Throw) throw;
      // A stream fault has no position, so line and column stay 0.
      return Finish(p, XmlReadResult{false, e.what(), 0, 0}, mode);
    }
    // Only a zero-length read ends input, and that empty block is still fed with final set.
    if (!p.Feed(buf.get(), n, n == 0)) return Finish(p, p.Error(), mode);
    if (n == 0) break;
  }
  return Finish(p, XmlReadResult{}, mode);
}

XmlReadResult ReadXmlString(std::string_view document, IXmlEventHandler& handler, XmlErrors mode) {
  TStringStream s{std::string(document)};
  return ReadXml(s, handler, mode);
}

XmlReadResult ReadXmlFile(const std::string& path, IXmlEventHandler& handler, XmlErrors mode) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(path, FileMode::Read);
  } catch (const EStreamError& e) {
    if (mode == XmlErrors::Throw) throw;
    // The file never opened, so ReadXml is not reached; EndDocument is sent here to keep the
    // silent-mode contract.
    handler.EndDocument();
    return XmlReadResult{false, e.what(), 0, 0};
  }
  return ReadXml(*file, handler, mode);
}

}  // namespace vexa
