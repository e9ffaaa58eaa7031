#pragma once
// The e-mail message file of the vexaEmail object: a multipart MIME message
// whose texts are KOI8-R (the letters А..я; Ё, ё and the rest as in
// Windows-1251), with base64 attachments of 60 characters a line.

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexa {

class EEmailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EmailLetter {
  std::string to;           // addresses separated by ","
  std::string from;         // left out when empty
  std::string subject;
  std::string body;         // left out when empty
  std::string attachments;  // files separated by ","
  std::string cc;           // a "Cc:" line when not empty (messages sent directly)
  bool unsent = true;       // "X-Unsent: 1": the mail program opens it as a draft
};

// The items of a comma-separated list, blanks around each removed, empty
// items left out.
std::vector<std::string> SplitCommaList(const std::string& list);

// "= Multipart Boundary " + the local time as month, day, two-digit year,
// hour and minute.
std::string MultipartBoundary(std::time_t now);

// "Sun, 13 Dec 2026 21:03:52 GMT".
std::string MessageDate(std::time_t now);

// RFC 4648 base64 in lines of 60 characters, each ended by CR LF; an empty
// input gives one empty line.
std::string Base64Lines(const std::string& bytes);

// The whole message, lines ended by CR LF. Throws EEmailError when an
// attachment cannot be read.
std::string BuildEmailMessage(const EmailLetter& letter, std::time_t now);

}  // namespace vexa
