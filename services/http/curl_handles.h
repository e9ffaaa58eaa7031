#pragma once
// libcurl handles that free themselves.

#include <curl/curl.h>

#include <memory>

namespace vexa {

struct CurlEasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyFree>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlFree>;
using CurlListPtr = std::unique_ptr<curl_slist, CurlListFree>;

// Appends `line` to `list`; false when there is no memory for it.
inline bool AppendCurlList(CurlListPtr& list, const char* line) {
  curl_slist* next = curl_slist_append(list.get(), line);
  if (!next) return false;
  list.release();
  list.reset(next);
  return true;
}

}  // namespace vexa
