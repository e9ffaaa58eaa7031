#pragma once
// One HTTP request of the vexaHTTP object (libcurl underneath): the verb,
// the address, the script's own header lines, the referrer and an optional
// file the answer is also written to. HTTP/1.0, no redirects followed,
// "Pragma: no-cache", the proxy of the environment, TLS certificates and
// host names verified. The status is not examined: an error page's body is
// the answer like any other.
//
// Errors throw EHttpRequestError with the texts users know:
//   "Ошибка URL. " + address + ". Код ошибки " + code    the address cannot be split
//   "Нет доступа к сессии Интернет"                     no HTTP session
//   "Невозможно соединение с сервером " + host           the server cannot be reached
//   "Ошибка подготовки запроса к серверу"                the request cannot be built
//   "Ошибка отправки или получения данных с сервера. . Код ошибки " + code
//                                                        sending or receiving failed,
//                                                        the answer broke off included
// Codes are libcurl's. Nothing of the request (a password in the address
// included) is written anywhere.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vexa {

class EHttpRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpRequest {
  std::string verb = "GET";
  std::string url;
  std::string body;      // sent with POST
  std::string headers;   // "Name: value" lines joined by CR LF
  std::string referer;
  std::string fileName;  // the answer is also written here when not empty
};

struct HttpAnswer {
  std::string body;
  std::string headers;         // status line and header lines, each ended by CR LF
  int32_t contentLength = 0;   // 0 when absent or not a 32-bit number
  bool aborted = false;        // the user stopped the download
};

// Watches the body as it arrives: `started` once the headers are in (with
// the announced length), `received` after each block with the bytes so far;
// returning false from either stops the download.
struct HttpWatcher {
  std::function<bool(const HttpAnswer&)> started;
  std::function<bool(int64_t received, const HttpAnswer&)> received;
};

// Runs the request. `headersIn` is told the answer's headers as soon as they
// are known (also when the body then fails). An aborted download gives an
// empty body and removes the file; a failure leaves the file as it was.
HttpAnswer RunHttpRequest(const HttpRequest& request, const HttpWatcher& watcher = {},
                          const std::function<void(const HttpAnswer&)>& headersIn = nullptr);

// The value of `name` in a raw header block: the text after the first
// "name:" (compared with case) up to the next CR LF, trimmed; "" when absent.
std::string FindResponseHeader(const std::string& headers, const std::string& name);

}  // namespace vexa
