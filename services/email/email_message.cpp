/*
 * Builds the text of a multipart MIME e-mail from an EmailLetter. BuildEmailMessage writes the
 * headers, a plain text part and one base64 part per attachment, separated by a boundary taken
 * from the local time to the minute. Header values pass through OneLine so none can add lines.
 * Addresses and file names are converted to Windows-1251, while subject and body go through
 * ToKoi8. An unreadable attachment throws EEmailError, and the partly built message is discarded.
 */
#include "services/email/email_message.h"

#include <cstdio>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/utf8.h"

namespace vexa {
namespace {

// A header holds one line: a line end inside a value would start a header
// (or the body) of its own.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// Header texts other than the subject are written as the program's ANSI
// text; what Windows-1251 cannot hold becomes a character reference.
std::string Ansi(const std::string& utf8) {
  return OneLine(Utf8ToCp1251(utf8, UnmappablePolicy::CharacterReference));
}

}  // namespace

std::vector<std::string> SplitCommaList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  // The "<=" takes the text after the last comma as an item. With "a,b" the loop takes "a" (0..1)
  // and "b" (2..3), and stops when start becomes 4. An empty list runs once and yields nothing.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string item = Trim(std::string_view(list).substr(start, end - start));
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

std::string MultipartBoundary(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  // For 13 Dec 2026 at 21:03 local time this gives "1213262103": 126 % 100 is 26.
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, tm.tm_hour,
                tm.tm_min);
  return std::string("= Multipart Boundary ") + text;
}

std::string MessageDate(std::time_t now) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%s, %d %s %4d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string Base64Lines(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes fill 24 bits, read out as four 6-bit indices; a last group of one or two bytes
    // pads the missing positions with '='. For "M", n = 0x4D0000, whose indices 19 and 16 give
    // "TQ==".
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    encoded += kAlphabet[(n >> 18) & 63];
    encoded += kAlphabet[(n >> 12) & 63];
    encoded += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    encoded += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  std::string lines;
  size_t at = 0;
  // The do-while is what gives an empty input its one line.
  do {
    lines += encoded.substr(at, 60) + "\r\n";
    at += 60;
  } while (at < encoded.size());
  return lines;
}

std::string BuildEmailMessage(const EmailLetter& letter, std::time_t now) {
  const std::string boundary = MultipartBoundary(now);
  std::string m;
  if (!letter.from.empty()) m += "From: " + Ansi(letter.from) + "\r\n";
  std::vector<std::string> to = SplitCommaList(letter.to);
  m += "To:";
  if (to.empty()) m += " \r\n";
  // Each address after the first goes on a continuation line: a comma ends the line and the next
  // starts with a blank, as in "To: a,\r\n b\r\n".
  for (size_t i = 0; i < to.size(); ++i) m += " " + Ansi(to[i]) + (i + 1 < to.size() ? ",\r\n" : "\r\n");
  if (!letter.cc.empty()) m += "Cc: " + Ansi(letter.cc) + "\r\n";
  m += "Subject: " + OneLine(ToKoi8(letter.subject)) + "\r\n";
  m += "Mime-Version: 1.0\r\n";
  m += "Date: " + MessageDate(now) + "\r\n";
  m += "X-Mailer: VexaTests e-mail\r\n";
  if (letter.unsent) m += "X-Unsent: 1\r\n";
  m += "Content-Type: multipart/mixed;\r\n\tboundary=\"" + boundary + "\"\r\n\r\n";
  m += "This is a multipart MIME message.\r\n\r\n";
  if (!letter.body.empty()) {
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain;\r\n\tcharset=\"koi8-r\"\r\n";
    m += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    m += ToKoi8(letter.body) + "\r\n";
  }
  for (const std::string& file : SplitCommaList(letter.attachments)) {
    std::string content;
    if (!ReadWholeFile(file, content)) throw EEmailError("Ошибка чтения файла " + file);
    const std::string name = Ansi(ExtractFileName(file));
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream;\r\n\tname=\"" + name + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment;\r\n\tfilename=\"" + name + "\"\r\n\r\n";
    m += Base64Lines(content);
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

}  // namespace vexa
