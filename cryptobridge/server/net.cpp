#include "cryptobridge/server/net.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "base/address_text.h"
#include "base/utf8.h"
#include "cryptobridge/server/ossl.h"

namespace vexa::crypto::server {

namespace {

// Holds the read position of a PUT body. data views the caller's bytes, which must live until
// curl_easy_perform returns.
struct Upload {
  std::string_view data;
  size_t at = 0;
};

// libcurl write callback that appends each chunk to the answer, and returning less than size * n
// would make curl abort the transfer.
size_t Collect(char* p, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(p, size * n);
  return size * n;
}

// libcurl read callback that hands out at most the room curl offers, starting from the current
// position. Returning 0 once at reaches the end tells curl the body is complete.
size_t Supply(char* p, size_t size, size_t n, void* user) {
  auto* u = static_cast<Upload*>(user);
  size_t take = std::min(size * n, u->data.size() - u->at);
  std::memcpy(p, u->data.data() + u->at, take);
  u->at += take;
  return take;
}

enum class Verb { Get, Put, Post };

[[noreturn]] void RefuseAddress(const std::string& address) {
  throw std::runtime_error("Адрес не поддерживается: " + AddressWithoutPassword(address));
}

std::string Transfer(const std::string& address, Verb verb, std::string_view body,
                     std::vector<std::string> headers) {
  if (!IsNetworkAddress(address)) RefuseAddress(address);
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("Не удалось начать передачу");
  std::string answer;
  Upload upload{body};
  curl_slist* list = nullptr;
  // The header list must stay alive through curl_easy_perform, so it is freed only after it.
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  // Both the first request and every redirect are limited to http and https.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // Only the connection phase is bounded, at 30 seconds, and these options set no bound on the
  // transfer itself.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // Keeps libcurl from using signals for its timeouts, which matters in a multi-threaded process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (verb == Verb::Put) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, Supply);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else if (verb == Verb::Post) {
    // POSTFIELDS does not copy the body, so body must stay valid until the perform. The explicit
    // size lets bytes with zeros go whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  // status stays 0 when no response arrived, in which case the failure is reported through rc.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // A password in the address is sent to the server, never shown.
  if (rc != CURLE_OK)
    throw std::runtime_error("Ошибка обмена с " + AddressWithoutPassword(address) + ": " + curl_easy_strerror(rc));
  // With redirects followed, the final response decides. Any status from 400 up throws, and the
  // received body is dropped.
  if (status >= 400)
    throw std::runtime_error("Сервер " + AddressWithoutPassword(address) + " ответил кодом " + std::to_string(status));
  return answer;
}

// "scheme://..." of a scheme other than http, https and file: refused
// rather than taken for a local path.
void RefuseOtherSchemes(const std::string& address) {
  size_t at = address.find("://");
  if (at == std::string::npos || at < 2 || StartsWithText(address, "file:") || IsNetworkAddress(address)) return;
  for (size_t i = 0; i < at; ++i)
    if (!std::isalpha(static_cast<unsigned char>(address[i])) && address[i] != '+' && address[i] != '-' &&
        address[i] != '.')
      return;
  RefuseAddress(address);
}

}  // namespace

bool IsNetworkAddress(std::string_view address) {
  return StartsWithText(address, "http://") || StartsWithText(address, "https://");
}

// Splits at LF and trims each line, dropping empty ones, so "A: 1\n\nB: 2" gives two lines.
std::vector<std::string> HeaderLines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : SplitView(text, '\n')) {
    std::string l = Trim(line);
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

std::string FetchAddress(const std::string& address, const std::vector<std::string>& headers) {
  RefuseOtherSchemes(address);
  // Anything not http(s) is read as a file, after LocalPath turns "file:" forms and backslashes
  // into a plain path.
  if (!IsNetworkAddress(address)) return ReadFileBytes(LocalPath(address));
  return Transfer(address, Verb::Get, {}, headers);
}

void StoreAtAddress(const std::string& address, std::string_view body, const std::vector<std::string>& headers) {
  RefuseOtherSchemes(address);
  if (!IsNetworkAddress(address)) {
    WriteFileBytes(LocalPath(address), body);
    return;
  }
  Transfer(address, Verb::Put, body, headers);
}

std::string PostToAddress(const std::string& address, std::string_view body, const std::string& contentType) {
  return Transfer(address, Verb::Post, body, {"Content-Type: " + contentType});
}

}  // namespace vexa::crypto::server
