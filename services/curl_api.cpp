/*
 * Resolves each libcurl function the services use from a shared library loaded on first need, then
 * starts curl's global state. Load fills a TCurlApi through TLoadedLibrary::Take and calls
 * curl_global_init. Loaded runs Load once inside a function-local static and keeps either the
 * table or the message of the exception it threw. CurlAvailable and Curl both read that single
 * result, so a failed load is never retried and every later call reports the same reason.
 */
#include "services/curl_api.h"

#include <stdexcept>
#include <string>

#include "base/loaded_library.h"

namespace vexa {
namespace {

TCurlApi Load() {
  // Static, so the library stays loaded for the rest of the program; the function pointers copied
  // into the table point into it.
  static const TLoadedLibrary library(VEXA_LIBCURL_SONAME);
  TCurlApi api{};
  library.Take(api.easy_init, "curl_easy_init");
  library.Take(api.easy_setopt, "curl_easy_setopt");
  library.Take(api.easy_getinfo, "curl_easy_getinfo");
  library.Take(api.easy_perform, "curl_easy_perform");
  library.Take(api.easy_pause, "curl_easy_pause");
  library.Take(api.easy_cleanup, "curl_easy_cleanup");
  library.Take(api.easy_strerror, "curl_easy_strerror");
  library.Take(api.multi_init, "curl_multi_init");
  library.Take(api.multi_add_handle, "curl_multi_add_handle");
  library.Take(api.multi_remove_handle, "curl_multi_remove_handle");
  library.Take(api.multi_perform, "curl_multi_perform");
  library.Take(api.multi_poll, "curl_multi_poll");
  library.Take(api.multi_info_read, "curl_multi_info_read");
  library.Take(api.multi_cleanup, "curl_multi_cleanup");
  library.Take(api.slist_append, "curl_slist_append");
  library.Take(api.slist_free_all, "curl_slist_free_all");
  library.Take(api.url, "curl_url");
  library.Take(api.url_set, "curl_url_set");
  library.Take(api.url_get, "curl_url_get");
  library.Take(api.url_cleanup, "curl_url_cleanup");
  library.Take(api.free, "curl_free");
  decltype(&::curl_global_init) globalInit = nullptr;
  library.Take(globalInit, "curl_global_init");
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error(VEXA_LIBCURL_SONAME " cannot start");
  return api;
}

// The loaded library, or why there is none.
struct TLoaded {
  TCurlApi api{};
  std::string failure;
};

const TLoaded& Loaded() {
  static const TLoaded loaded = [] {
    TLoaded l;
    try {
      l.api = Load();
    } catch (const std::exception& e) {
      l.failure = e.what();
    }
    return l;
  }();
  return loaded;
}

}  // namespace

bool CurlAvailable(std::string* why) {
  if (why) *why = Loaded().failure;
  return Loaded().failure.empty();
}

const TCurlApi& Curl() {
  if (!Loaded().failure.empty()) throw std::runtime_error(Loaded().failure);
  return Loaded().api;
}

}  // namespace vexa
