#pragma once
// One HTTP/1.0 request as a stream (libcurl underneath). Writes collect the
// request body in memory; the first Read sends the request (with the body
// when there is one) and then hands out the answer as it arrives, holding
// at most a few hundred kilobytes of it. Finishing a stream that was written
// but never read sends the body and drops the answer.
//
// Requests are sent with the proxy settings of the environment, never from
// a cache, without following redirects, with "Pragma: no-cache". Credentials
// are offered to the server when it asks for them; they are never logged.
//
// Errors throw EStreamError with the texts users know:
//   "Нет доступа к сессии Интернет"                  no HTTP session
//   "Невозможно соединение с сервером " + host        no host given
//   "Ошибка подготовки запроса к серверу " + host      the request cannot be built
//   "Ошибка отправки или получения данных с сервера . Код ошибки " + code
//                                                       sending with a body failed
//   "Ошибка отправки или получения данных с сервера. Код ошибки " + code
//                                                       sending without body failed
//   "Ошибка чтения данных с сервера. Код ошибки " + code   the answer broke off
// The code is libcurl's error number; with CheckStatus(true) an answer with
// an HTTP status of 400 or more fails with that status as the code, as an
// EHttpStatusError, and none of its body is handed out (an error page or a
// server's refusal is never taken for the file).
//
// Used by one thread at a time. Sending and reading wait on the calling
// thread through TTransferWait (base/transfer_wait.h): a transfer that stalls
// fails with "Сервер HOST не отвечает N с. Передача данных прервана"; on the
// user-interface thread events keep being handled meanwhile, and a transfer
// longer than a second shows the progress dialog, whose cancel button ends
// it with "Передача данных с сервером HOST прервана пользователем". A
// transfer that failed is dropped with its connection (a server never gets
// the rest of an upload), and the stream keeps throwing the same error.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "base/transfer_wait.h"

namespace vexa {

// The server answered, and refused: its status was 400 or more. Callers
// that give a failure result for an address they cannot use tell this apart
// from a broken exchange, which stays an error.
class EHttpStatusError : public EStreamError {
 public:
  EHttpStatusError(const std::string& message, int status) : EStreamError(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

class THTTPStream : public TStream {
 public:
  // `host` may end in ":" port; `defaultPort` is used when it does not (or
  // names no number). Each header is "Name: value"; headers whose value is
  // empty are left out. `object` is the path on the server ("" for its root).
  THTTPStream(const std::string& host, int defaultPort, const std::string& verb,
              const std::vector<std::string>& headers, const std::string& password,
              const std::string& login, const std::string& object);
  ~THTTPStream() override;  // sends unsent data; a failure is dropped
  THTTPStream(const THTTPStream&) = delete;
  THTTPStream& operator=(const THTTPStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void Finish() override;

  // Report a failed send without body with the text of a send with body
  // (the streams of addresses opened for the program's own readers do).
  void SetSendErrorWithBodyText(bool on) { sendErrorWithBodyText_ = on; }
  // Treat an HTTP status of 400 or more as a failure.
  void SetCheckStatus(bool on) { checkStatus_ = on; }
  // Send the request when finished even if nothing was written (a stream
  // opened for writing an empty file).
  void SetSendOnFinish(bool on) { sendOnFinish_ = on; }

  // The header lines that will be sent from the caller's list, in order.
  static std::vector<std::string> HeadersToSend(const std::vector<std::string>& headers);

 private:
  void Prepare(const std::string& host, int defaultPort, const std::string& verb,
               const std::vector<std::string>& headers, const std::string& password, const std::string& login,
               const std::string& object);
  void ReleaseHandles();
  static size_t OnData(char* data, size_t size, size_t count, void* self);
  void Send();
  void Pump();
  void Wait();
  [[noreturn]] void Fail(CURLcode code);
  bool Refused() const;  // checking the status, and it is 400 or more

  std::string host_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string body_;
  bool hasBody_ = false;
  std::string answer_;      // received, not yet handed out
  size_t answerHead_ = 0;
  bool paused_ = false;
  bool sent_ = false;
  bool done_ = false;
  bool finished_ = false;
  bool sendErrorWithBodyText_ = false;
  bool checkStatus_ = false;
  bool sendOnFinish_ = false;
  bool sentWithBody_ = false;
  int64_t handled_ = 0;
  std::unique_ptr<TTransferWait> wait_;  // while the exchange is under way
  std::string abortedWith_;              // the error that ended it early
};

}  // namespace vexa
