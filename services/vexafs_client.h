#pragma once
// The client side of the remote file protocol ("vexafs:" addresses). Every
// operation is one HTTP/1.0 POST to the server's root, port 8080 unless the
// address names one; the operation travels in request headers, in this
// order, each left out when its value is empty:
//
//   vexa-FS-command: get | put | files | folders | delete | age | merge |
//                    copydir | size | md5
//   vexa-FS-login: the address's login
//   vexa-FS-password: the address's password
//   vexa-FS-zipped: 1 or 0 (get and put only)
//   vexa-FS-path: the path (copydir: source, a blank, destination)
//
// An answer with an HTTP status of 400 or more is the failure of the
// operation (EHttpStatusError, see http_stream.h): the server refused a
// login, a right or a path, or could not store the file, and its body is
// not the answer. Other answers' bodies are the answer. Paths are sent as
// UTF-8. A value holding a line break cannot be sent (it would end
// the header early) and fails with the "request cannot be built" error.

#include <memory>
#include <string>
#include <vector>

#include "services/address.h"
#include "services/http_stream.h"

namespace vexa {

constexpr int kVexafsDefaultPort = 8080;

// The five header lines of `command` for the address (before empty values
// are left out).
std::vector<std::string> VexafsHeaders(const std::string& command, const TAddress& address,
                                       const std::string& path);

// A request stream for `command`, checking the status; write the body
// (put), read the answer.
std::unique_ptr<THTTPStream> OpenVexafsCommand(const std::string& command, const TAddress& address,
                                               const std::string& path);

// Sends a command without body and returns the whole answer. Throws
// EStreamError as THTTPStream does, EHttpStatusError for a refusal.
std::string VexafsQuery(const std::string& command, const TAddress& address, const std::string& path);

}  // namespace vexa
