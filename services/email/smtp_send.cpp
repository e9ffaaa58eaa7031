/*
 * Sends one message over SMTP with libcurl and returns "" on success or an error text. The steps
 * run in a fixed order: the scheme and host are split out of the server field, then the port, the
 * recipients and the addresses are checked. Next the URL is built part by part and the recipient
 * list is made. Last, an easy handle is set up to upload the message from memory and the transfer
 * runs. Reader and ReadMessage form the upload source: curl pulls the message through the
 * callback, and the callback moves a shared offset forward.
 */
#include "services/email/smtp_send.h"

#include <cstring>
#include <memory>

#include "base/numbers.h"
#include "services/http/curl_handles.h"

namespace vexa {
namespace {

// Cursor into the message that curl uploads. `text` is borrowed and must stay alive until
// easy_perform returns; `at` only grows.
struct Reader {
  const std::string* text;
  size_t at = 0;
};

// Copies at most size*count bytes from the cursor and advances it. A return of 0 at the end tells
// curl the upload is complete. For example, a 100-byte message with a 64-byte buffer gives 64,
// then 36, then 0.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<Reader*>(user);
  size_t n = std::min(size * count, r->text->size() - r->at);
  std::memcpy(buffer, r->text->data() + r->at, n);
  r->at += n;
  return n;
}

}  // namespace

std::string SendSmtp(const SmtpServer& server, const std::string& from, const std::vector<std::string>& recipients,
                     const std::string& message) {
  std::string scheme = "smtp", host = server.host;
  for (const char* prefix : {"smtps://", "smtp://"}) {
    if (host.rfind(prefix, 0) == 0) {
      scheme = std::string(prefix, std::strlen(prefix) - 3);
      host = host.substr(std::strlen(prefix));
    }
  }
  while (!host.empty() && host.back() == '/') host.pop_back();
  // A port of 0 means the scheme's own port, and then no port is put in the URL. A value that is
  // not a number parses to 0 and is refused, as "70000" is refused by the range check.
  int port = 0;
  if (!server.port.empty()) {
    port = ParseInt(server.port).value_or(0);
    if (port <= 0 || port > 65535) return "Неверный порт сервера " + server.port;
  }
  if (port == 465) scheme = "smtps";
  if (host.empty()) return "Не указан сервер SMTP";
  if (recipients.empty()) return "Не указан адрес получателя";
  // An address is one word of one command line: a line end or an angle
  // bracket in it would add commands of its own.
  std::vector<std::string> addresses = recipients;
  // The sender is added only to the copy being checked, not to the envelope recipients.
  addresses.push_back(from);
  for (const std::string& a : addresses) {
    if (a.find_first_of("\r\n<>") != std::string::npos) return "Неверный адрес " + a;
  }

  // The address is put together by parts, so nothing in a host name can
  // add a path, a login or another scheme.
  if (!CurlAvailable()) return "Нет доступа к сессии Интернет";
  // Both handles are freed by their smart pointers on every return below.
  CurlUrlPtr url(Curl().url());
  CurlEasyPtr easy(Curl().easy_init());
  if (!url || !easy) return "Нет доступа к сессии Интернет";
  // The port is set from the original string, only after it was validated and only when it is
  // non-zero.
  if (Curl().url_set(url.get(), CURLUPART_SCHEME, scheme.c_str(), 0) != CURLUE_OK ||
      Curl().url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      (port && Curl().url_set(url.get(), CURLUPART_PORT, server.port.c_str(), 0) != CURLUE_OK))
    return "Неверное имя сервера " + server.host;

  // Each recipient becomes one RCPT argument in angle brackets. A failed append returns the
  // out-of-memory text.
  CurlListPtr rcpt;
  for (const std::string& r : recipients) {
    if (!AppendCurlList(rcpt, ("<" + r + ">").c_str())) return "Нет памяти";
  }
  Reader reader{&message};
  // Zeroed so that an empty buffer after a failure means curl wrote no detail.
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = easy.get();
  // curl uses the recipient list, the reader and the error buffer by pointer, so all three must
  // live until easy_perform returns.
  const std::string mailFrom = "<" + from + ">";
  // The && chain stops at the first option that fails. CURLUSESSL_TRY uses STARTTLS when the
  // server offers it and goes on in plain text otherwise. The size tells curl how many bytes the
  // read callback will deliver.
  bool ok = SetTransferBasics(c, url.get(), "smtp,smtps") &&
            Curl().easy_setopt(c, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
            Curl().easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)) == CURLE_OK &&
            Curl().easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str()) == CURLE_OK &&
            Curl().easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get()) == CURLE_OK &&
            Curl().easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage) == CURLE_OK &&
            Curl().easy_setopt(c, CURLOPT_READDATA, &reader) == CURLE_OK &&
            Curl().easy_setopt(c, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
            Curl().easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size())) == CURLE_OK;
  // Authentication happens only when both fields are set. A user name with an empty password sends
  // no login at all.
  if (ok && !server.user.empty() && !server.password.empty()) {
    ok = Curl().easy_setopt(c, CURLOPT_USERNAME, server.user.c_str()) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str()) == CURLE_OK &&
         Curl().easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN") == CURLE_OK;
  }
  if (!ok) return "Ошибка подготовки письма к отправке";
  CURLcode result = Curl().easy_perform(c);
  if (result == CURLE_OK) return "";
  // Returns curl's detailed message when it wrote one, otherwise the generic text for the code.
  return *error ? std::string(error) : std::string(Curl().easy_strerror(result));
}

}  // namespace vexa
