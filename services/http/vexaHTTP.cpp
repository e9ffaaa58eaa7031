#include "services/http/vexaHTTP.h"

#include <thread>

#include "base/ui_services.h"
#include "base/utf8.h"
#include "frame/object_factory.h"
#include "services/script_path.h"

namespace vexa {

TvexaHTTP::TvexaHTTP() : AutomationObject("vexaHTTP") {
  Bind("AddHeader", [this](CallArgs& a) {
    if (SameText(a.Str(0), "referer")) {
      referer_ = a.Str(1);
    } else {
      if (!requestHeaders_.empty()) requestHeaders_ += "\r\n";
      requestHeaders_ += a.Str(0) + ": " + a.Str(1);
    }
    return Variant();
  });
  Bind("clearHeaders", [this](CallArgs&) {
    requestHeaders_.clear();
    referer_.clear();
    return Variant();
  });
  Bind("get", [this](CallArgs& a) { return Variant(Run(Request("GET", a.Str(0), "", a.Str(1)))); });
  Bind("post", [this](CallArgs& a) { return Variant(Run(Request("POST", a.Str(0), a.Str(1), a.Str(2)))); });
  Bind("getResponseHeader", [this](CallArgs& a) {
    std::lock_guard lock(mutex_);
    return Variant(FindResponseHeader(responseHeaders_, a.Str(0)));
  });
  Bind("getResponseHeaders", [this](CallArgs&) {
    std::lock_guard lock(mutex_);
    return Variant(responseHeaders_);
  });
  BindProperty("ProgressCaption", progressCaption_);
  Bind("getAsync", [this](CallArgs& a) {
    Start(Request("GET", a.Str(0), "", a.Str(1)));
    return Variant();
  });
  Bind("postAsync", [this](CallArgs& a) {
    Start(Request("POST", a.Str(0), a.Str(1), a.Str(2)));
    return Variant();
  });
  BindPut("onData", [this](CallArgs& a) {
    onData_ = a.Function(0);
    return Variant();
  });
  BindPut("onError", [this](CallArgs& a) {
    onError_ = a.Function(0);
    return Variant();
  });
  Bind("data", [this](CallArgs&) {
    std::lock_guard lock(mutex_);
    return Variant(data_);
  });
  Bind("error", [this](CallArgs&) {
    std::lock_guard lock(mutex_);
    return Variant(error_);
  });
}

HttpRequest TvexaHTTP::Request(const std::string& verb, const std::string& url, const std::string& body,
                               const std::string& fileName) const {
  HttpRequest r;
  r.verb = verb;
  r.url = url;
  r.body = body;
  r.headers = requestHeaders_;
  r.referer = referer_;
  r.fileName = LocalPath(fileName);
  return r;
}

void TvexaHTTP::TakeHeaders(const HttpAnswer& answer) {
  std::lock_guard lock(mutex_);
  responseHeaders_ = answer.headers;
  contentLength_ = answer.contentLength;
}

std::string TvexaHTTP::Run(HttpRequest request) {
  {
    std::lock_guard lock(mutex_);
    data_.clear();
    error_.clear();
  }
  const std::string caption = progressCaption_;
  bool dialog = false;
  HttpWatcher watcher;
  watcher.started = [&](const HttpAnswer& a) {
    dialog = a.contentLength > 0 && !caption.empty();
    return !dialog || ShowProgressDialog(progress_, "Загрузка файла", caption, 0, a.contentLength);
  };
  watcher.received = [&](int64_t received, const HttpAnswer& a) {
    if (!dialog) return true;
    int32_t position = static_cast<int32_t>(std::min<int64_t>(received, a.contentLength));
    return ShowProgressDialog(progress_, "Загрузка файла", caption, position, a.contentLength);
  };
  HttpAnswer answer;
  try {
    answer = RunHttpRequest(request, watcher, [this](const HttpAnswer& a) { TakeHeaders(a); });
  } catch (...) {
    progress_.reset();
    throw;
  }
  if (dialog && progress_ && !answer.aborted)
    ShowProgressDialog(progress_, "Загрузка", caption, answer.contentLength, answer.contentLength);
  std::lock_guard lock(mutex_);
  data_ = answer.body;
  return data_;
}

void TvexaHTTP::Start(HttpRequest request) {
  auto me = std::make_shared<Background>();
  current_ = me;
  // The thread's references, handed back to the user-interface thread with
  // the callback: the object stays alive, and the host knows work is under way.
  Ref<TvexaHTTP> self(this);
  auto work = std::make_shared<BackgroundWork>();
  std::thread([self = std::move(self), me = std::move(me), work = std::move(work),
               request = std::move(request)]() mutable {
    TvexaHTTP* object = self.get();
    {
      std::lock_guard lock(object->mutex_);
      object->data_.clear();
      object->error_.clear();
    }
    std::string body, error;
    try {
      body = RunHttpRequest(request, {}, [object](const HttpAnswer& a) { object->TakeHeaders(a); }).body;
    } catch (const std::exception& e) {
      error = *e.what() ? e.what() : "Ошибка отправки или получения данных с сервера";
    }
    // The services in use when the request ends: the program's while it
    // runs, the headless queue once it has let its windows go.
    Ui().PostTask([self = std::move(self), me = std::move(me), work = std::move(work), body = std::move(body),
                  error = std::move(error)]() mutable {
      if (self->current_ == me) self->current_.reset();
      // The callback reads the outcome of its own request, even when another
      // request of the object ended meanwhile.
      const bool failed = !error.empty();
      {
        std::lock_guard lock(self->mutex_);
        if (failed) {
          self->data_.clear();
          self->error_ = error;
        } else {
          self->data_ = body;
          self->error_.clear();
        }
      }
      ScriptFunctionPtr callback = failed ? self->onError_ : self->onData_;
      if (callback) {
        try {
          callback->Call({Variant(ObjectRef(self))});
        } catch (const std::exception&) {
          // The page reports its own script errors; the request is over.
        }
      }
      work.reset();
      self.reset();
    });
  }).detach();
}

void RegisterHttpAutomationClasses() {
  RegisterAutomationClass("vexaHTTP", [] { return MakeRef<TvexaHTTP>(); });
}

}  // namespace vexa
