/*
 * Converts between bytes and UTF-8 XML text with libxml2. Each call parses into a document that
 * DocPtr frees on every return path. Parsing refuses network access and stays silent on errors and
 * warnings.
 */
#include "services/dom_text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <stdexcept>

namespace vexa {
namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

}  // namespace

std::optional<std::string> LoadDomText(std::string_view bytes) {
  DocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
  if (!doc || !xmlDocGetRootElement(doc.get())) return std::nullopt;
  xmlChar* text = nullptr;
  int size = 0;
  // Writing the whole parsed document back out in UTF-8 re-encodes it from whatever encoding it
  // declared, and rewrites its declaration to name UTF-8.
  xmlDocDumpMemoryEnc(doc.get(), &text, &size, "UTF-8");
  if (!text) return std::nullopt;
  std::string result(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  return result;
}

std::optional<std::string> DocumentElementXml(std::string_view documentText) {
  if (documentText.empty()) return std::nullopt;
  // The encoding argument forces UTF-8, whatever the text's own declaration says.
  DocPtr doc(xmlReadMemory(documentText.data(), static_cast<int>(documentText.size()), nullptr, "UTF-8",
                           kParseOptions));
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root) return std::nullopt;
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
  if (xmlNodeDump(buffer.get(), doc.get(), root, 0, 0) < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

std::string NewDomText(const std::string& name) {
  if (xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) != 0) {
    throw std::invalid_argument("\"" + name + "\" is not a valid element name");
  }
  // The name has passed xmlValidateName, so pasting it between "<" and "/>" cannot break the
  // element's markup.
  return "<?xml version=\"1.0\"?>\n<" + name + "/>\n";
}

}  // namespace vexa
