#pragma once
// libcurl handles that free themselves, and the settings every transfer of
// the service objects shares.

#include <memory>

#include "services/curl_api.h"

namespace vexa {

struct CurlEasyFree {
  void operator()(CURL* c) const { Curl().easy_cleanup(c); }
};
struct CurlUrlFree {
  void operator()(CURLU* u) const { Curl().url_cleanup(u); }
};
struct CurlListFree {
  void operator()(curl_slist* l) const { Curl().slist_free_all(l); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyFree>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlFree>;
using CurlListPtr = std::unique_ptr<curl_slist, CurlListFree>;

// Appends `line` to `list`; false when there is no memory for it.
inline bool AppendCurlList(CurlListPtr& list, const char* line) {
  curl_slist* next = Curl().slist_append(list.get(), line);
  if (!next) return false;
  list.release();
  list.reset(next);
  return true;
}

// What every request of the service objects sets: the parsed address, the
// protocols allowed for it, no signals, 60 s to connect, an end after 120 s
// without data (a silent server must not hold a request forever), and TLS
// with the peer and host verified. False when curl refuses one of them.
inline bool SetTransferBasics(CURL* c, CURLU* url, const char* protocols) {
  return Curl().easy_setopt(c, CURLOPT_CURLU, url) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
}

}  // namespace vexa
