#pragma once
// Sending a message over SMTP with libcurl: EHLO (HELO when the server
// knows no EHLO), PLAIN authentication when a login and a password are
// both given, one envelope recipient per address, the message as it is.
// "smtps://" before the host, or port 465, asks for TLS from the start;
// otherwise STARTTLS is used whenever the server offers it. Certificates
// and host names are verified. The password is never written anywhere.

#include <string>
#include <vector>

namespace vexa {

struct SmtpServer {
  std::string host;  // a name or address, optionally "smtp://" or "smtps://" before it
  std::string port;  // "" for the scheme's own
  std::string user;
  std::string password;
};

// "" when the server took the message, else the text of the first error.
std::string SendSmtp(const SmtpServer& server, const std::string& from, const std::vector<std::string>& recipients,
                     const std::string& message);

}  // namespace vexa
