#pragma once
// The program's side of the page bridge: one per browser page, published on
// the page's web channel as "vexaBridge". The injected page script (the
// shim, bridge_shim.js) builds window.external and the proxies of objects;
// every request it sends arrives in post().
//
// Contracts:
//  - post() never runs an object method: it queues the request and returns.
//    Each request runs later from the event loop, in the order requests
//    arrived, so a method may pump events (modal windows, waiting for
//    another page) without hanging the engine.
//  - Objects reach the page as handles; a handle lives until the page's
//    proxy is collected or the page navigates or closes (Reset()).
//  - A failed request answers with the method's message; the object stays
//    usable. Requests for unknown handles or names fail with a clear text.
//  - Requests from a page whose address is not trusted are refused and
//    logged; nothing of the program is reachable from it.
//  - Functions the page passes become ScriptFunctions; calling one sends the
//    call to the page and waits for its result with the event loop running.
// Threads: the user-interface thread only.

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "frame/automation.h"

namespace vexa {

class PageBridge : public QObject {
  Q_OBJECT
 public:
  // `external` is handle 0, the page's external object; `isTrusted` decides
  // about the page's current address.
  PageBridge(ObjectRef external, std::function<bool()> isTrusted, QObject* parent = nullptr);
  ~PageBridge() override;

  // Window operations a page asks for outside the objects (moveTo, resizeTo,
  // close...); the window installs a handler.
  using WindowOpHandler = std::function<void(const QString& name, const std::vector<Variant>& args)>;
  void SetWindowOpHandler(WindowOpHandler handler) { windowOp_ = std::move(handler); }
  // Called when the page sends the flush marker `tag` (it has sent every
  // request it made before).
  using FlushHandler = std::function<void(const QString& tag)>;
  void SetFlushHandler(FlushHandler handler) { flush_ = std::move(handler); }

  // The page navigated or closed: every handle and kept value is released,
  // requests still queued are dropped, callbacks waiting for the page fail.
  void Reset();
  // A generation number that changes with every Reset().
  uint64_t Generation() const { return generation_; }

  // Encodes a value for the page (objects become new handles).
  QJsonValue Encode(const Variant& value);
  // Decodes a value from the page.
  Variant Decode(const QJsonValue& value);

  // Calls page function `id` with `args` and waits for its result (see
  // ScriptFunction). Throws std::runtime_error with the page's message.
  Variant CallPageFunction(int id, const std::vector<Variant>& args);

  size_t HandleCount() const { return handles_.size(); }
  size_t QueuedRequests() const { return queue_.size(); }

  // The member table the page needs for an object of this interface:
  // lower-case name -> [name, kind] with kind "m" method, "p" property,
  // "r" read-only property, "w" write-only property.
  static QJsonObject MemberTable(const InterfaceInfo& iface);

 public slots:
  void post(const QJsonObject& message);

 signals:
  void message(const QJsonObject& message);

 private:
  struct Request {
    uint64_t generation;
    QJsonObject message;
  };
  void Send(const QJsonObject& message);
  void Wake();
  void RunNext();
  void Run(const QJsonObject& message);
  void Answer(const QString& doc, int id, bool ok, const QJsonValue& value, const QString& error, int32_t code);
  Variant Handle(int h) const;
  void ForgetPageValue(int id);

  friend class PageValue;
  ObjectRef external_;
  std::function<bool()> isTrusted_;
  WindowOpHandler windowOp_;
  FlushHandler flush_;
  std::unordered_map<int, Variant> handles_;
  int nextHandle_ = 1;
  QSet<QString> classesSent_;
  std::map<int, std::weak_ptr<ScriptFunction>> pageValues_;
  std::vector<Request> queue_;
  size_t queueHead_ = 0;
  uint64_t generation_ = 1;
  struct Waiter {
    bool done = false;
    bool ok = false;
    QJsonValue value;
    QString error;
  };
  std::map<int, Waiter*> waiters_;
  int nextCall_ = 1;
  bool loggedRefusal_ = false;
  QString currentDoc_;
  int wakeFd_ = -1;
  QSocketNotifier* wake_ = nullptr;  // the document token of the page's latest request
};

// A JSON value held for a page (the plain data a modal dialog gets as its
// arguments, or returns): it crosses back into pages by value.
class JsonValueHolder : public ScriptFunction {
 public:
  explicit JsonValueHolder(QJsonValue value) : value_(std::move(value)) {}
  Variant Call(const std::vector<Variant>&) override;
  const QJsonValue& Value() const { return value_; }

 private:
  QJsonValue value_;
};

// A value the engine handed back from a script run (QWebEnginePage::
// runJavaScript) as a Variant: numbers, texts, Booleans and null as they
// are, arrays and objects as JSON held by value.
Variant VariantFromScriptResult(const QVariant& value);

}  // namespace vexa
