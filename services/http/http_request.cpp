#include "services/http/http_request.h"

#include <curl/curl.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <memory>
#include <optional>

#include "base/address_text.h"
#include "base/fs_util.h"
#include "base/utf8.h"
#include "services/http/curl_handles.h"
#include "services/locked_file_stream.h"

namespace vexa {
namespace {

const char kSendFailed[] = "Ошибка отправки или получения данных с сервера. . Код ошибки ";

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (Curl().url_get(url, part, &text, 0) != CURLUE_OK || !text) return "";
  std::string result = text;
  Curl().free(text);
  return result;
}

int32_t ParseContentLength(const std::string& headers) {
  std::string value = FindResponseHeader(headers, "Content-Length");
  int64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n < 0 ||
      n > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(n);
}

// Everything the callbacks of one transfer share.
struct Transfer {
  const HttpWatcher* watcher;
  const std::function<void(const HttpAnswer&)>* headersIn;
  HttpAnswer answer;
  TLockedFileStream* file = nullptr;
  bool headersDone = false;
  bool stopped = false;               // by the watcher
  std::optional<std::string> failure;  // writing the file failed

  bool HeadersComplete() {
    if (headersDone) return true;
    headersDone = true;
    answer.contentLength = ParseContentLength(answer.headers);
    if (*headersIn) (*headersIn)(answer);
    if (watcher->started && !watcher->started(answer)) stopped = true;
    return !stopped;
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    // A new answer (after an interim one): only the last one counts.
    t->answer.headers.clear();
    t->headersDone = false;
  }
  if (line == "\r\n" || line == "\n") {
    if (!t->HeadersComplete()) return 0;
  } else {
    t->answer.headers.append(line);
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!t->HeadersComplete()) return 0;
  t->answer.body.append(data, n);
  if (t->file) {
    try {
      t->file->Write(data, n);
    } catch (const std::exception& e) {
      t->failure = e.what();
      return 0;
    }
  }
  if (t->watcher->received && !t->watcher->received(static_cast<int64_t>(t->answer.body.size()), t->answer)) {
    t->stopped = true;
    return 0;
  }
  return n;
}

}  // namespace

std::string FindResponseHeader(const std::string& headers, const std::string& name) {
  size_t at = headers.find(name + ":");
  if (name.empty() || at == std::string::npos) return "";
  size_t from = at + name.size() + 1;
  size_t end = headers.find("\r\n", from);
  return std::string(Trim(std::string_view(headers).substr(from, end == std::string::npos ? end : end - from)));
}

HttpAnswer RunHttpRequest(const HttpRequest& request, const HttpWatcher& watcher,
                          const std::function<void(const HttpAnswer&)>& headersIn) {
  if (!CurlAvailable()) throw EHttpRequestError("Нет доступа к сессии Интернет");
  CurlUrlPtr url(Curl().url());
  if (!url) throw EHttpRequestError("Нет доступа к сессии Интернет");
  CURLUcode parsed = Curl().url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0);
  if (parsed == CURLUE_OK) {
    std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") parsed = CURLUE_UNSUPPORTED_SCHEME;
  }
  if (parsed != CURLUE_OK)
    throw EHttpRequestError("Ошибка URL. " + AddressWithoutPassword(request.url) + ". Код ошибки " +
                            std::to_string(parsed));
  const std::string host = UrlPart(url.get(), CURLUPART_HOST);

  // The file is written beside itself and moved into place when the whole
  // answer arrived.
  std::unique_ptr<TLockedFileStream> file;
  if (!request.fileName.empty()) {
    MakeDirs(ExtractFilePath(request.fileName));
    file = std::make_unique<TLockedFileStream>(request.fileName, TLockedFileStream::Mode::Create);
  }

  CurlEasyPtr easy(Curl().easy_init());
  if (!easy) throw EHttpRequestError("Нет доступа к сессии Интернет");
  CurlListPtr headers;
  bool ok = AppendCurlList(headers, "Pragma: no-cache");
  for (size_t start = 0; ok && start < request.headers.size();) {
    size_t end = request.headers.find("\r\n", start);
    if (end == std::string::npos) end = request.headers.size();
    std::string line = request.headers.substr(start, end - start);
    if (!Trim(line).empty()) ok = AppendCurlList(headers, line.c_str());
    start = end + 2;
  }

  Transfer transfer;
  transfer.watcher = &watcher;
  transfer.headersIn = &headersIn;
  transfer.file = file.get();
  CURL* c = easy.get();
  ok = ok && SetTransferBasics(c, url.get(), "http,https") &&
       Curl().easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK &&
       Curl().easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
       Curl().easy_setopt(c, CURLOPT_BUFFERSIZE, 8192L) == CURLE_OK &&
       Curl().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
       Curl().easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK &&
       Curl().easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
       Curl().easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
       Curl().easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (ok && !request.referer.empty()) ok = Curl().easy_setopt(c, CURLOPT_REFERER, request.referer.c_str()) == CURLE_OK;
  if (ok && request.verb == "POST") {
    ok = Curl().easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
  } else if (ok) {
    ok = Curl().easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  if (!ok) throw EHttpRequestError("Ошибка подготовки запроса к серверу");

  CURLcode result = Curl().easy_perform(c);
  if (result == CURLE_OK) transfer.HeadersComplete();  // an answer without a body
  if (transfer.stopped) {
    if (file) {
      file->Abandon();
      ::unlink(request.fileName.c_str());
    }
    transfer.answer.body.clear();
    transfer.answer.aborted = true;
    return std::move(transfer.answer);
  }
  if (transfer.failure) {
    if (file) file->Abandon();
    throw EHttpRequestError(*transfer.failure);
  }
  if (result != CURLE_OK) {
    if (file) file->Abandon();
    if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT ||
        result == CURLE_COULDNT_RESOLVE_PROXY)
      throw EHttpRequestError("Невозможно соединение с сервером " + host);
    throw EHttpRequestError(kSendFailed + std::to_string(static_cast<int>(result)));
  }
  if (file) {
    try {
      file->Finish();
    } catch (const std::exception& e) {
      throw EHttpRequestError(e.what());
    }
  }
  return std::move(transfer.answer);
}

}  // namespace vexa
