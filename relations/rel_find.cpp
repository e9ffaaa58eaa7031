/*
 * Implements the find function. It resolves a URL through aliases, loads and optionally transforms
 * an XML document, picks root children that match name-value pairs, and returns the text of the
 * n-th node an XPath selects under them. Documents are parsed once per final URL and kept in docs_
 * until destruction. reader_ supplies the bytes and defaults to ReadDocument. aliases_ holds names
 * matched by SameText, and the empty alias serves as the base for relative URLs.
 */
#include "relations/rel_find.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <memory>

#include "data/data_streams.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "relations/rel_value.h"

namespace vexa {
namespace {

std::string UrlEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Unreserved characters stay; others become %XX in upper-case hex, so a space gives %20.
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string NodeText(xmlNodePtr node) {
  xmlChar* s = xmlNodeGetContent(node);
  std::string out = s ? reinterpret_cast<const char*>(s) : "";
  xmlFree(s);
  return out;
}

// A child element matches when, for every pair, it has a child element
// named N whose text is V (as the path *[N="V" and ...] selects).
bool MatchesPairs(xmlNodePtr el, const std::vector<std::pair<std::string, std::string>>& pairs) {
  // With no pairs every element matches.
  for (const auto& [name, value] : pairs) {
    bool found = false;
    for (xmlNodePtr c = el->children; c && !found; c = c->next) {
      found = c->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(c->name) && NodeText(c) == value;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

bool ReadDocument(const std::string& url, std::string& bytes) {
  auto stream = OpenDataReadStream(url);
  if (!stream) return false;
  bytes = stream->ReadAll();
  return true;
}

TFindFunction::TFindFunction() : reader_(ReadDocument) {}

TFindFunction::~TFindFunction() {
  for (auto& [url, doc] : docs_) xmlFreeDoc(static_cast<xmlDocPtr>(doc));
}

void TFindFunction::SetAlias(const std::string& alias, const std::string& url) {
  for (auto it = aliases_.begin(); it != aliases_.end(); ++it) {
    if (SameText(it->first, alias)) {
      // An empty URL removes an alias; a new alias with an empty URL is not added.
      if (url.empty()) aliases_.erase(it);
      else it->second = url;
      return;
    }
  }
  if (!url.empty()) aliases_.emplace_back(alias, url);
}

std::string TFindFunction::Alias(const std::string& alias) const {
  for (const auto& [name, url] : aliases_)
    if (SameText(name, alias)) return url;
  return {};
}

void* TFindFunction::Parse(const std::string& url) {
  std::string bytes;
  if (!reader_ || !reader_(url, bytes)) return nullptr;
  // No network access and no entity expansion from outside the document.
  return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), url.c_str(), nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

void* TFindFunction::Document(const std::string& url, const std::string& stylesheet) {
  auto it = docs_.find(url);
  // The cache is keyed by URL alone, so the first call for a URL decides which stylesheet shaped
  // the stored document.
  if (it != docs_.end()) return it->second;
  auto doc = static_cast<xmlDocPtr>(Parse(url));
  if (doc && !stylesheet.empty()) {
    auto styleDoc = static_cast<xmlDocPtr>(Parse(Alias("") + stylesheet));
    // Once xsltParseStylesheetDoc accepts styleDoc, the stylesheet owns it and xsltFreeStylesheet
    // frees it, so styleDoc is freed directly only when parsing fails.
    xsltStylesheetPtr style = styleDoc ? xsltParseStylesheetDoc(styleDoc) : nullptr;
    if (!style && styleDoc) xmlFreeDoc(styleDoc);
    xmlDocPtr result = style ? xsltApplyStylesheet(style, doc, nullptr) : nullptr;
    if (style) xsltFreeStylesheet(style);
    // The untransformed document is freed. If the transform fails, doc becomes null and nothing is
    // cached, so the next call tries again.
    xmlFreeDoc(doc);
    doc = result;
  }
  if (doc) docs_[url] = doc;
  return doc;
}

std::string TFindFunction::Call(const std::vector<std::string>& args) {
  size_t n = args.size();
  if (n < 3) throw ERelRuntimeError("Функции find нужно не меньше трёх аргументов");
  std::string url = args[0];
  // A URL with a scheme gets its "<name>" placeholders replaced by alias URLs; any other URL is
  // appended to the empty alias's URL.
  if (url.find("://") != std::string::npos) {
    for (const auto& [name, value] : aliases_) url = ReplaceAll(url, "<" + name + ">", value);
  } else {
    url = Alias("") + url;
  }
  // The arguments are URL, stylesheet, pairs, path and an optional index. With 5 arguments,
  // (5-1)/2-1 = 1 pair comes from args[2] and args[3], and the path is args[4]. With 6 arguments
  // the same pair and path are followed by the index in args[5]. Three or four arguments give no
  // pairs, and an index that does not parse counts as 1.
  size_t pairCount = (n - 1) / 2 - 1;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i < pairCount; ++i) pairs.emplace_back(args[2 + 2 * i], args[3 + 2 * i]);
  // For http URLs the pairs also become the query string, and they still filter the root's
  // children below.
  if (url.find("http") != std::string::npos) {
    for (size_t i = 0; i < pairs.size(); ++i)
      url += (i == 0 ? "?" : "&") + UrlEncode(pairs[i].first) + "=" + UrlEncode(pairs[i].second);
  }
  auto doc = static_cast<xmlDocPtr>(Document(url, args[1]));
  if (!doc) return {};
  int index = 1;
  std::string path;
  if (n % 2 == 0) {
    index = ParseInt(args[n - 1]).value_or(1);
    path = args[n - 2];
  } else {
    path = args[n - 1];
  }
  std::vector<xmlNodePtr> candidates;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) return {};
  xmlChar* selected = xmlGetProp(root, BAD_CAST "selected");
  // A root with selected="1" makes the whole document the single candidate instead of filtering
  // its children.
  bool whole = selected && std::string(reinterpret_cast<const char*>(selected)) == "1";
  xmlFree(selected);
  if (whole) {
    candidates.push_back(reinterpret_cast<xmlNodePtr>(doc));
  } else {
    for (xmlNodePtr c = root->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && MatchesPairs(c, pairs)) candidates.push_back(c);
  }
  if (candidates.empty()) return {};
  // With no path, any candidate found is answered as "1".
  if (path.empty()) return "1";
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc),
                                                                        xmlXPathFreeContext);
  ctx->error = [](void*, xmlError*) {};  // reported below as the run's error
  std::unique_ptr<xmlXPathCompExpr, decltype(&xmlXPathFreeCompExpr)> expr(
      xmlXPathCtxtCompile(ctx.get(), BAD_CAST path.c_str()), xmlXPathFreeCompExpr);
  if (!expr) throw ERelRuntimeError("Ошибка в пути функции find: " + path);
  // seen counts selected nodes across all candidates in order. With index 3 and candidates
  // yielding 2 and 4 nodes, the result is the first node of the second candidate. Results that are
  // not node sets are skipped.
  int seen = 0;
  for (xmlNodePtr cand : candidates) {
    ctx->node = cand;
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> res(xmlXPathCompiledEval(expr.get(), ctx.get()),
                                                                       xmlXPathFreeObject);
    if (!res || res->type != XPATH_NODESET || !res->nodesetval) continue;
    for (int i = 0; i < res->nodesetval->nodeNr; ++i) {
      if (++seen == index) return NodeText(res->nodesetval->nodeTab[i]);
    }
  }
  return {};
}

}  // namespace vexa
