#pragma once
// libcurl, loaded the first time a transfer needs it instead of at program
// start: a program that never goes to the network (a batch check, most
// windows) neither loads it nor the two dozen libraries it brings, which
// cost tens of milliseconds at every start. Everything of curl the services
// use goes through Curl().

#include <curl/curl.h>

#include <string>

namespace vexa {

struct TCurlApi {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_pause) easy_pause;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
};

// Loads and globally initialises the library on the first call (safe from
// any thread); false when it cannot be loaded or lacks a function, and then
// `why` tells.
bool CurlAvailable(std::string* why = nullptr);

// The library; std::runtime_error naming it when it is not available.
const TCurlApi& Curl();

}  // namespace vexa
