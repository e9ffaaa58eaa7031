#pragma once
// The HTTP object of scripts (class vexaHTTP, interface IvexaHTTP): GET and
// POST with the script's own headers and referrer, the answer as text and
// optionally in a file, the answer's headers, the download in the shared
// progress dialog with abort, and background requests whose callbacks
// (onData, onError) run on the user-interface thread.
//
// The requests themselves are services/http/http_request.h's. Background
// requests run on a thread each and show no progress dialog (the dialog
// belongs to the user-interface thread); their ends reach the
// user-interface thread through UiServices::PostTask. An object with a
// background request under way stays alive until its callback has run.

#include <memory>
#include <mutex>
#include <string>

#include "base/progress.h"
#include "frame/automation.h"
#include "services/http/http_request.h"

namespace vexa {

class TvexaHTTP : public AutomationObject {
 public:
  TvexaHTTP();

 private:
  struct Background {};

  std::string Run(HttpRequest request);
  void Start(HttpRequest request);
  HttpRequest Request(const std::string& verb, const std::string& url, const std::string& body,
                      const std::string& fileName) const;
  void TakeHeaders(const HttpAnswer& answer);

  // Set and read by the user-interface thread only.
  std::string requestHeaders_;
  std::string referer_;
  std::string progressCaption_;
  ProgressSlot progress_;
  std::shared_ptr<Background> current_;
  ScriptFunctionPtr onData_, onError_;

  // Also written by background requests.
  std::mutex mutex_;
  std::string responseHeaders_;
  int32_t contentLength_ = 0;
  std::string data_;
  std::string error_;
};

// Registers vexaHTTP with the object factory.
void RegisterHttpAutomationClasses();

}  // namespace vexa
