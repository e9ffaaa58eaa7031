/*
 * Builds the remote and compiled-help streams for parsed addresses. vexafs goes through a vexafs
 * command and http through a THTTPStream with status checking. Write streams are set to send their
 * data on finish.
 */
#include "services/address_open.h"

#include "services/chm_stream.h"
#include "services/vexafs_client.h"

namespace vexa {
namespace {
constexpr int kHttpDefaultPort = 80;

std::unique_ptr<THTTPStream> OpenRemote(const TAddress& a, bool write) {
  // vexafs returns before the status check below, so that check applies to http only.
  if (a.scheme == "vexafs") return OpenVexafsCommand(write ? "put" : "get", a, a.path);
  auto s = std::make_unique<THTTPStream>(a.host, kHttpDefaultPort, write ? "PUT" : "GET",
                                         std::vector<std::string>{}, a.password, a.login, a.path);
  // A plain web server answers a missing file with an error page; that page
  // is not the file.
  s->SetCheckStatus(true);
  return s;
}
}  // namespace

TStreamPtr OpenRemoteRead(const TAddress& address, bool forProgram) {
  auto s = OpenRemote(address, false);
  s->SetSendErrorWithBodyText(forProgram);
  return s;
}

TStreamPtr OpenRemoteWrite(const TAddress& address, bool forProgram) {
  auto s = OpenRemote(address, true);
  s->SetSendErrorWithBodyText(forProgram);
  // Nothing is sent until the stream is finished.
  s->SetSendOnFinish(true);
  return s;
}

TStreamPtr OpenCompiledHelpEntry(const std::string& container, const std::string& inner) {
  return std::make_unique<TCompiledHelpStream>(container, inner);
}

}  // namespace vexa
