#pragma once
// The `find` function of the tests language: looks a value up in an XML
// document fetched from a registered address (libxml2, libxslt).
//
// Aliases are name=URL entries; the entry with the empty name is the default
// address that relative sources and stylesheets are taken from. Documents are
// kept, keyed by their final URL, for the life of the object.
//
// Not thread-safe: one object per runner. Failures: a document that cannot
// be read or parsed gives an empty result; a malformed path raises
// ERelRuntimeError.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

class TFindFunction {
 public:
  // Reads the document at an address; false when it cannot be had.
  using TReader = std::function<bool(const std::string& url, std::string& bytes)>;

  TFindFunction();
  ~TFindFunction();
  TFindFunction(const TFindFunction&) = delete;
  TFindFunction& operator=(const TFindFunction&) = delete;

  // An empty URL removes the alias.
  void SetAlias(const std::string& alias, const std::string& url);
  std::string Alias(const std::string& alias) const;
  void SetReader(TReader reader) { reader_ = std::move(reader); }

  // find(source, stylesheet, name, value, ..., path [, index]).
  std::string Call(const std::vector<std::string>& args);

 private:
  void* Document(const std::string& url, const std::string& stylesheet);
  void* Parse(const std::string& url);

  std::vector<std::pair<std::string, std::string>> aliases_;
  std::map<std::string, void*> docs_;  // xmlDocPtr, owned
  TReader reader_;
};

// Reads a document through the address layer (local paths and "://"
// addresses); false when it does not exist.
bool ReadDocument(const std::string& url, std::string& bytes);

}  // namespace vexa
