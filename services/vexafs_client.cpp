/*
 * Builds the headers of a remote file command, refuses any header holding a CR or LF, and opens a
 * POST stream to the address's host on kVexafsDefaultPort with status checking turned on.
 */
#include "services/vexafs_client.h"

namespace vexa {

std::vector<std::string> VexafsHeaders(const std::string& command, const TAddress& address,
                                       const std::string& path) {
  std::vector<std::string> headers;
  headers.push_back("vexa-FS-command: " + command);
  headers.push_back("vexa-FS-login: " + address.login);
  headers.push_back("vexa-FS-password: " + address.password);
  // Only get and put carry vexa-FS-zipped; every other header line is added for every command,
  // even when its value is empty.
  if (command == "get" || command == "put") {
    headers.push_back(std::string("vexa-FS-zipped: ") + (address.zipped ? "1" : "0"));
  }
  headers.push_back("vexa-FS-path: " + path);
  return headers;
}

std::unique_ptr<THTTPStream> OpenVexafsCommand(const std::string& command, const TAddress& address,
                                               const std::string& path) {
  std::vector<std::string> headers = VexafsHeaders(command, address, path);
  for (const std::string& h : headers) {
    if (h.find_first_of("\r\n") != std::string::npos) {
      // The message names only the host, so no login, password or path appears in it.
      throw EStreamError("Ошибка подготовки запроса к серверу " + address.host);
    }
  }
  auto stream = std::make_unique<THTTPStream>(address.host, kVexafsDefaultPort, "POST", headers, "", "", "");
  stream->SetCheckStatus(true);
  return stream;
}

std::string VexafsQuery(const std::string& command, const TAddress& address, const std::string& path) {
  return OpenVexafsCommand(command, address, path)->ReadAll();
}

}  // namespace vexa
