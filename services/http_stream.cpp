/*
 * Turns one HTTP request into a stream over libcurl's multi interface. The constructor only builds
 * the easy handle (URL, headers, verb, credentials), and Write appends to body_. The first Read,
 * or Finish, calls Send, which attaches the body and adds the handle to the multi handle. Read and
 * Finish then loop on Pump, which runs multi_perform, handles the completion message and waits
 * through TTransferWait when nothing arrived. OnData fills answer_ and pauses libcurl when too
 * much is held, and Read hands bytes out from answerHead_; an abort recorded in abortedWith_ is
 * rethrown by every later Read.
 */
#include "services/http_stream.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "services/curl_api.h"
#include "services/gzip_streams.h"
#include "base/work_folders.h"

namespace vexa {
namespace {

// Once more than this many unread bytes sit in answer_, OnData pauses the transfer; Read compacts
// answer_ once answerHead_ passes it.
constexpr size_t kMaxHeldAnswer = 256 * 1024;
const char kSendWithBody[] = "Ошибка отправки или получения данных с сервера . Код ошибки ";
const char kSendWithoutBody[] = "Ошибка отправки или получения данных с сервера. Код ошибки ";
const char kReadFailed[] = "Ошибка чтения данных с сервера. Код ошибки ";

// Escapes what may not stand in a URL path; "%" stays, so names already
// encoded by the caller are sent as they are.
std::string EscapePath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::strchr("-._~/!$&'()*+,;=:@%", c) != nullptr;
    // Backslashes become slashes, so "a\b" is sent as "a/b".
    if (c == '\\') {
      out += '/';
    } else if (keep && c != 0) {
      out += static_cast<char>(c);
    } else {
      // Anything else is percent-encoded by nibble, so a space (0x20) becomes "%20", as in "big
      // file.bin" to "big%20file.bin".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool ParsePort(std::string_view text, int& port) {
  // With at most five digits, v cannot overflow before the range check; on any refusal port keeps
  // its old value.
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v == 0 || v > 65535) return false;
  port = v;
  return true;
}

}  // namespace

std::vector<std::string> THTTPStream::HeadersToSend(const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  for (const std::string& h : headers) {
    size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    // A line is kept only when the value after the colon, limited to 255 characters and trimmed,
    // is not empty; "vexa-FS-login: " is dropped.
    if (TrimView(std::string_view(h).substr(colon + 1, 255)).empty()) continue;
    out.push_back(h);
  }
  return out;
}

THTTPStream::THTTPStream(const std::string& host, int defaultPort, const std::string& verb,
                         const std::vector<std::string>& headers, const std::string& password,
                         const std::string& login, const std::string& object) {
  // A refused request never reaches the destructor: its handles go here.
  try {
    Prepare(host, defaultPort, verb, headers, password, login, object);
  } catch (...) {
    // Prepare may throw after easy_, multi_ or headers_ were allocated.
    ReleaseHandles();
    throw;
  }
}

void THTTPStream::Prepare(const std::string& host, int defaultPort, const std::string& verb,
                          const std::vector<std::string>& headers, const std::string& password,
                          const std::string& login, const std::string& object) {
  if (!CurlAvailable()) throw EStreamError("Нет доступа к сессии Интернет");
  easy_ = Curl().easy_init();
  multi_ = Curl().multi_init();
  if (!easy_ || !multi_) throw EStreamError("Нет доступа к сессии Интернет");

  int port = defaultPort;
  host_ = host;
  if (size_t colon = host.find(':'); colon != std::string::npos) {
    host_ = host.substr(0, colon);
    // "srv:8080" gives host_ "srv" and port 8080; "srv:x" keeps defaultPort.
    ParsePort(std::string_view(host).substr(colon + 1), port);
  }
  // An empty host gives the message with nothing after the prefix, as the tests expect.
  if (host_.empty() || host_.find_first_of(" /\\?#@[]") != std::string::npos) {
    throw EStreamError("Невозможно соединение с сервером " + host_);
  }

  std::string url = "http://" + host_ + ":" + std::to_string(port) + "/" + EscapePath(object);
  for (const std::string& h : HeadersToSend(headers)) headers_ = Curl().slist_append(headers_, h.c_str());
  // What a browser-independent request should not carry along.
  for (const char* h : {"Pragma: no-cache", "Cache-Control: no-cache", "Accept:", "Expect:", "Content-Type:"}) {
    // A header with nothing after the colon, such as "Accept:", makes libcurl leave out its own
    // header of that name.
    headers_ = Curl().slist_append(headers_, h);
  }
  // The chain stops at the first refused option; WRITEDATA ties OnData to this object's address.
  bool ok = Curl().easy_setopt(easy_, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            Curl().easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK &&
            Curl().easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK &&
            Curl().easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            Curl().easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            Curl().easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 60L) == CURLE_OK &&
            Curl().easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &THTTPStream::OnData) == CURLE_OK &&
            Curl().easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK;
  // Every verb but GET is treated as carrying a body; POST uses libcurl's own POST, others, such
  // as PUT, go through CUSTOMREQUEST.
  if (ok && verb == "GET") {
    ok = Curl().easy_setopt(easy_, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  } else if (ok) {
    hasBody_ = true;
    if (verb != "POST") ok = Curl().easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, verb.c_str()) == CURLE_OK;
  }
  if (ok && !login.empty()) {
    // CURLAUTH_ANY lets libcurl pick the method the server asks for in its 401 answer.
    ok = Curl().easy_setopt(easy_, CURLOPT_USERNAME, login.c_str()) == CURLE_OK &&
         Curl().easy_setopt(easy_, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK &&
         Curl().easy_setopt(easy_, CURLOPT_HTTPAUTH, CURLAUTH_ANY) == CURLE_OK;
  }
  if (!ok) throw EStreamError("Ошибка подготовки запроса к серверу " + host_);
}

THTTPStream::~THTTPStream() {
  try {
    // Finish may send and wait; a destructor must not throw, so its error is dropped.
    Finish();
  } catch (...) {
  }
  ReleaseHandles();
}

void THTTPStream::ReleaseHandles() {
  wait_.reset();
  // Wait removes the handle itself when it aborts, so it is removed here only for a sent,
  // unaborted transfer.
  if (multi_ && easy_ && sent_ && abortedWith_.empty()) Curl().multi_remove_handle(multi_, easy_);
  if (easy_) Curl().easy_cleanup(easy_);
  if (multi_) Curl().multi_cleanup(multi_);
  Curl().slist_free_all(headers_);
  easy_ = nullptr;
  multi_ = nullptr;
  headers_ = nullptr;
}

size_t THTTPStream::OnData(char* data, size_t size, size_t count, void* self) {
  auto* s = static_cast<THTTPStream*>(self);
  size_t n = size * count;
  // The bytes are reported as taken so libcurl goes on, but are dropped: after Finish nobody
  // reads, and a refusal's body must not be handed out.
  if (s->finished_ || s->Refused()) return n;  // an answer nobody reads, or a refusal
  if (s->answer_.size() - s->answerHead_ > kMaxHeldAnswer) {
    s->paused_ = true;
    // libcurl keeps this chunk and delivers it again after Pump's CURLPAUSE_CONT.
    return CURL_WRITEFUNC_PAUSE;
  }
  s->answer_.append(data, n);
  return n;
}

bool THTTPStream::Refused() const {
  long status = 0;
  // Before the status line arrives the code is 0, so nothing counts as refused.
  return checkStatus_ && Curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400;
}

void THTTPStream::Fail(CURLcode code) {
  long status = 0;
  Curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  // A status means the server answered, so reading failed: an answer cut short of its
  // Content-Length gives code 18.
  if (status > 0) throw EStreamError(kReadFailed + std::to_string(static_cast<int>(code)));
  bool bodyText = sentWithBody_ || sendErrorWithBodyText_;
  throw EStreamError((bodyText ? kSendWithBody : kSendWithoutBody) + std::to_string(static_cast<int>(code)));
}

void THTTPStream::Send() {
  sent_ = true;
  sentWithBody_ = !body_.empty();
  NextTempCounter();  // every request sent moves the process-wide sequence on
  if (hasBody_) {
    Curl().easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    // POSTFIELDS points into body_ without a copy, so body_ is cleared only after the transfer is
    // done.
    Curl().easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
  }
  if (Curl().multi_add_handle(multi_, easy_) != CURLM_OK) Fail(CURLE_FAILED_INIT);
  wait_ = std::make_unique<TTransferWait>(host_, sentWithBody_);
}

// One round of waiting for the connection. A stall or the user's cancel
// drops the transfer with its connection at once: an upload the server has
// not received whole is never stored.
void THTTPStream::Wait() {
  curl_off_t up = 0, down = 0, length = -1;
  Curl().easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &up);
  Curl().easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &down);
  Curl().easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // Progress total is the upload size when a body went out, otherwise the Content-Length, or 0
  // when libcurl reports -1 for none.
  const int64_t total = sentWithBody_ ? static_cast<int64_t>(body_.size()) : std::max<int64_t>(length, 0);
  try {
    wait_->Round(up + down, total, [this](int ms) { Curl().multi_poll(multi_, nullptr, 0, ms, nullptr); });
  } catch (const EStreamError& e) {
    // Later Reads rethrow this text, and answer_ is emptied so no part of the file is handed out.
    abortedWith_ = e.what();
    Curl().multi_remove_handle(multi_, easy_);
    wait_.reset();
    done_ = true;
    answer_.clear();
    answerHead_ = 0;
    throw;
  }
}

// Moves the exchange on until there is something to hand out or it is over.
void THTTPStream::Pump() {
  if (paused_) {
    paused_ = false;
    Curl().easy_pause(easy_, CURLPAUSE_CONT);
  }
  int running = 0;
  if (Curl().multi_perform(multi_, &running) != CURLM_OK) Fail(CURLE_FAILED_INIT);
  int left = 0;
  while (CURLMsg* msg = Curl().multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    done_ = true;
    wait_.reset();
    body_.clear();
    body_.shrink_to_fit();
    // Fail throws, so no message after a failed one is read.
    if (msg->data.result != CURLE_OK) Fail(msg->data.result);
    if (Refused()) {
      long status = 0;
      Curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      // After Finish the request was an upload, so a 500 takes the send-with-body text; a read
      // answered 404 takes the read-failed text.
      throw EHttpStatusError((finished_ ? kSendWithBody : kReadFailed) + std::to_string(status),
                             static_cast<int>(status));
    }
  }
  // A paused transfer already has data waiting and needs only another multi_perform, so it is not
  // waited on.
  if (!done_ && answer_.size() == answerHead_ && !paused_) Wait();
}

size_t THTTPStream::Read(void* buffer, size_t count) {
  if (finished_) throw EStreamError("Stream is closed");
  if (!abortedWith_.empty()) throw EStreamError(abortedWith_);
  if (!sent_) Send();
  while (answer_.size() == answerHead_ && !done_) Pump();
  size_t n = std::min(count, answer_.size() - answerHead_);
  std::memcpy(buffer, answer_.data() + answerHead_, n);
  answerHead_ += n;
  if (answerHead_ == answer_.size()) {
    answer_.clear();
    answerHead_ = 0;
  } else if (answerHead_ > kMaxHeldAnswer) {
    answer_.erase(0, answerHead_);
    answerHead_ = 0;
  }
  handled_ += static_cast<int64_t>(n);
  return n;
}

size_t THTTPStream::Write(const void* buffer, size_t count) {
  if (sent_ || finished_) throw EStreamError("The request has already been sent");
  body_.append(static_cast<const char*>(buffer), count);
  return count;
}

// The position is handled_, the bytes Read has handed out; after reading a whole answer it equals
// the answer's size.
int64_t THTTPStream::Seek(int64_t offset, SeekOrigin origin) { return SeekOnlyPosition(handled_, offset, origin); }

void THTTPStream::Finish() {
  if (finished_) return;
  finished_ = true;
  // finished_ is set first so OnData drops the answer and the destructor's call returns at once;
  // nothing is sent when Read already sent, or when nothing was written and SetSendOnFinish is
  // off.
  if (sent_ || (body_.empty() && !sendOnFinish_)) return;
  Send();
  while (!done_) Pump();
}

}  // namespace vexa
