/*
 * Carries JSON messages between a web page and the program's automation objects. post() refuses
 * everything unless the trust check passes, queues each request with the current generation and
 * wakes an eventfd notifier. RunNext runs one queued request per wake, and Run decodes the
 * arguments, invokes the member and answers through Send. Encode gives objects numbered handles
 * and sends each class's member table once, and page functions come back as PageValue ids. Reset
 * and destruction bump the generation, which makes stale requests and page values inert and ends
 * pending waits.
 */
#include "shell/page_bridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QTimer>
#include <QtDebug>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "frame/dispatch_error.h"
#include "shell/wait_events.h"

namespace vexa {

namespace {

// Short converters between std::string and QString, used throughout encoding and error texts.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

// Reduces a member's kinds to one letter. A method wins over properties; get and put together give
// "p", get alone "r", and anything else, put alone included, "w".
const char* KindOf(bool method, bool get, bool put) {
  if (method) return "m";
  if (get && put) return "p";
  if (get) return "r";
  return "w";
}

}  // namespace

// A function or object the page keeps; the program holds its id.
class PageValue : public ScriptFunction {
 public:
  PageValue(PageBridge* bridge, int id, uint64_t generation)
      : bridge_(bridge), id_(id), generation_(generation) {}
  // Asks the bridge to forget the id only while the page that issued it is still current; after a
  // reset the id means nothing to the new page.
  ~PageValue() override {
    if (bridge_ && bridge_->Generation() == generation_) bridge_->ForgetPageValue(id_);
  }
  Variant Call(const std::vector<Variant>& args) override {
    // A call from an earlier generation throws instead of reaching a page that never created this
    // id.
    if (!bridge_ || bridge_->Generation() != generation_) {
      throw std::runtime_error("Страница, передавшая функцию, закрыта или перешла на другой адрес");
    }
    return bridge_->CallPageFunction(id_, args);
  }
  // Encode uses this to send a page its own function id; a value from another bridge or an earlier
  // generation does not belong.
  bool Belongs(const PageBridge* bridge) const {
    return bridge_ == bridge && bridge->Generation() == generation_;
  }
  int Id() const { return id_; }

 private:
  QPointer<PageBridge> bridge_;
  int id_;
  uint64_t generation_;
};

Variant JsonValueHolder::Call(const std::vector<Variant>&) {
  throw std::runtime_error("Значение не является функцией");
}

// Whole numbers within the 32-bit range become ints, so 3.0 arrives as 3 while 3.5 and 2147483648
// stay doubles. Other types go through JSON: null and undefined become Null, and anything else is
// wrapped in a JSON holder.
Variant VariantFromScriptResult(const QVariant& value) {
  if (!value.isValid()) return Variant();
  switch (value.typeId()) {
    case QMetaType::Bool: return Variant(value.toBool());
    case QMetaType::QString: return Variant(U(value.toString()));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: {
      const double d = value.toDouble();
      if (std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0) return Variant(static_cast<int32_t>(d));
      return Variant(d);
    }
    case QMetaType::Nullptr: return Variant::Null();
    default: break;
  }
  const QJsonValue json = QJsonValue::fromVariant(value);
  if (json.isNull() || json.isUndefined()) return Variant::Null();
  return Variant(ScriptFunctionPtr(std::make_shared<JsonValueHolder>(json)));
}

PageBridge::PageBridge(ObjectRef external, std::function<bool()> isTrusted, QObject* parent)
    : QObject(parent), external_(std::move(external)), isTrusted_(std::move(isTrusted)) {
  // Requests run from the event loop, one per turn, woken through an event
  // descriptor: not from a posted event (a nested loop inside one starves
  // the engine's own posted work, see run_soon.h), and not from a zero
  // timer either, which only fires once the loop is idle and would make
  // every call several times slower.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  wake_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
  connect(wake_, &QSocketNotifier::activated, this, [this] {
    uint64_t count = 0;
    // One read resets the counter however many Wake calls added to it. RunNext then handles one
    // request and wakes again when more remain.
    [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    RunNext();
  });
}

// Each write adds one to the counter, which makes the descriptor readable, so the notifier fires
// on a later loop turn.
void PageBridge::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = ::write(wakeFd_, &one, sizeof one);
}

PageBridge::~PageBridge() {
  delete wake_;
  ::close(wakeFd_);
  // The generation bump stops any PageValue that outlives the bridge from forgetting ids. Marking
  // waiters done ends nested waits, and CallPageFunction also sees the bridge gone through its
  // QPointer.
  ++generation_;
  for (auto& [id, w] : waiters_) {
    w->done = true;
    w->error = QStringLiteral("Окно страницы закрыто");
  }
}

// Groups members by lower-cased name so that a property's get and put share one entry, which keeps
// the first spelling seen. A "Value" get and a "value" put give "value": ["Value", "p"].
QJsonObject PageBridge::MemberTable(const InterfaceInfo& iface) {
  struct Kinds {
    std::string name;
    bool method = false, get = false, put = false;
  };
  std::map<QString, Kinds> kinds;
  for (const MemberInfo& m : iface.members) {
    Kinds& k = kinds[Q(m.name).toLower()];
    if (k.name.empty()) k.name = m.name;
    if (m.kind == MemberKind::Method) k.method = true;
    if (m.kind == MemberKind::PropertyGet) k.get = true;
    if (m.kind == MemberKind::PropertyPut) k.put = true;
  }
  QJsonObject table;
  for (const auto& [lower, k] : kinds) {
    table.insert(lower, QJsonArray{Q(k.name), QString::fromLatin1(KindOf(k.method, k.get, k.put))});
  }
  return table;
}

void PageBridge::Reset() {
  // Bumping first makes queued requests, live PageValues and an in-flight Run from the old page
  // drop their results. The waiters are failed so their nested waits return.
  ++generation_;
  handles_.clear();
  classesSent_.clear();
  pageValues_.clear();
  queue_.clear();
  queueHead_ = 0;
  currentDoc_.clear();
  for (auto& [id, w] : waiters_) {
    w->done = true;
    w->ok = false;
    w->error = QStringLiteral("Страница закрыта или перешла на другой адрес");
  }
}

void PageBridge::ForgetPageValue(int id) {
  auto it = pageValues_.find(id);
  // Sends "forget" only when no live PageValue holds the id. Decode may have made a fresh one for
  // the same id meanwhile, and then the entry stays.
  if (it == pageValues_.end() || !it->second.expired()) return;
  pageValues_.erase(it);
  Send(QJsonObject{{"op", "forget"}, {"fn", id}, {"d", currentDoc_}});
}

QJsonValue PageBridge::Encode(const Variant& v) {
  switch (v.Type()) {
    // Empty travels as a tagged object, not as null, so the page can tell undefined from null.
    case VarType::Empty: return QJsonObject{{"t", "u"}};
    case VarType::Null: return QJsonValue(QJsonValue::Null);
    case VarType::Bool: return v.AsBool();
    case VarType::Int: return v.AsInt();
    case VarType::Double: {
      const double d = v.AsDouble();
      // JSON has no NaN or infinity, so such values travel as their text in an "n" object.
      if (!std::isfinite(d)) return QJsonObject{{"t", "n"}, {"v", Q(v.ToString())}};
      return d;
    }
    case VarType::String: return Q(v.AsString());
    case VarType::Xml: return QJsonObject{{"t", "x"}, {"xml", Q(v.AsXml().xml)}};
    case VarType::Function: {
      ScriptFunction* f = v.AsFunction().get();
      // A page's own function goes back as its id, so the page receives its original function.
      if (auto* own = dynamic_cast<PageValue*>(f); own && own->Belongs(this)) {
        return QJsonObject{{"t", "f"}, {"id", own->Id()}};
      }
      if (auto* json = dynamic_cast<JsonValueHolder*>(f)) return QJsonObject{{"t", "j"}, {"v", json->Value()}};
      if (!f) return QJsonValue(QJsonValue::Null);
      // A function of another page or of the program itself cannot run in
      // this page; the page sees null, as for a value it cannot hold.
      return QJsonValue(QJsonValue::Null);
    }
    case VarType::Object:
      if (!v.AsObject()) return QJsonValue(QJsonValue::Null);
      [[fallthrough]];
    case VarType::Stream: {
      // Every object or stream sent gets a new handle, even if it was sent before. The map holds
      // the value until the page releases the handle or the bridge is reset.
      const int h = nextHandle_++;
      handles_.emplace(h, v);
      QJsonObject o{{"t", "o"}, {"h", h}};
      const InterfaceInfo* iface = nullptr;
      QString key;
      if (v.Type() == VarType::Object) {
        iface = &v.AsObject()->Interface();
        key = Q(v.AsObject()->Class().progId + "/" + iface->name);
      } else {
        key = QStringLiteral("stream");
      }
      o.insert("c", key);
      // The member table goes only with the first value of each key per page, and Reset clears the
      // set so the next page gets it again. Streams carry an empty table.
      if (!classesSent_.contains(key)) {
        classesSent_.insert(key);
        o.insert("m", iface ? MemberTable(*iface) : QJsonObject{});
      }
      return o;
    }
  }
  return QJsonValue(QJsonValue::Null);
}

Variant PageBridge::Decode(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null: return Variant::Null();
    case QJsonValue::Undefined: return Variant();
    case QJsonValue::Bool: return Variant(value.toBool());
    case QJsonValue::String: return Variant(U(value.toString()));
    case QJsonValue::Double: {
      const double d = value.toDouble();
      if (std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0) return Variant(static_cast<int32_t>(d));
      return Variant(d);
    }
    // Arrays stay wrapped as JSON. Objects must carry a "t" tag, and an untagged or unknown one
    // decodes as Empty.
    case QJsonValue::Array: return Variant(ScriptFunctionPtr(std::make_shared<JsonValueHolder>(value)));
    case QJsonValue::Object: break;
  }
  const QJsonObject o = value.toObject();
  const QString t = o.value("t").toString();
  if (t == "u") return Variant();
  if (t == "n") return Variant(o.value("v").toString().toDouble());
  if (t == "x") return Variant(XmlDocument{U(o.value("xml").toString())});
  if (t == "j") {
    const QJsonValue inner = o.value("v");
    // A "j" wrapper around a scalar decodes to the scalar itself.
    if (inner.isObject() || inner.isArray()) return Variant(ScriptFunctionPtr(std::make_shared<JsonValueHolder>(inner)));
    return Decode(inner);
  }
  if (t == "o") {
    // A missing "h" reads as -1, which matches no handle, so it throws like a released one.
    const Variant held = Handle(o.value("h").toInt(-1));
    if (held.IsEmpty()) throw std::runtime_error("Объект уже освобожден");
    return held;
  }
  if (t == "f" || t == "p") {
    const int id = o.value("id").toInt();
    // Reuses a live PageValue for the id, so one page function decodes to one program object; a
    // fresh one records the current generation.
    auto& slot = pageValues_[id];
    if (auto alive = slot.lock()) return Variant(alive);
    auto fresh = std::make_shared<PageValue>(this, id, generation_);
    slot = fresh;
    return Variant(ScriptFunctionPtr(fresh));
  }
  return Variant();
}

Variant PageBridge::Handle(int h) const {
  // Handle 0 is checked before the map and always stands for the external object given to the
  // constructor.
  if (h == 0) return external_ ? Variant(external_) : Variant();
  auto it = handles_.find(h);
  return it == handles_.end() ? Variant() : it->second;
}

namespace {
// VEXA_BRIDGE_TRACE=1 writes every message to standard error: what a
// developer of application pages needs when a call seems to go nowhere.
bool Tracing() {
  // Read once, on the first call, so setting the variable later changes nothing.
  static const bool on = qEnvironmentVariableIsSet("VEXA_BRIDGE_TRACE");
  return on;
}
void Trace(const char* direction, const QJsonObject& m) {
  if (Tracing()) {
    std::fprintf(stderr, "%s %s\n", direction, QJsonDocument(m).toJson(QJsonDocument::Compact).constData());
  }
}
}  // namespace

// Every outgoing message leaves through the message signal; whatever is connected to it delivers
// the message to the page.
void PageBridge::Send(const QJsonObject& m) {
  Trace("page<", m);
  emit message(m);
}

void PageBridge::post(const QJsonObject& msg) {
  Trace("page>", msg);
  const QString op = msg.value("op").toString();
  // A missing trust check refuses too. Only the first refusal is logged, and each refused request
  // that has an id, except returns, gets a failure answer.
  if (!isTrusted_ || !isTrusted_()) {
    if (!loggedRefusal_) {
      qWarning().noquote() << "vexa: a page from an untrusted address asked for the program's objects; refused:"
                           << msg.value("href").toString();
      loggedRefusal_ = true;
    }
    if (msg.contains("id") && op != "return") {
      Answer(msg.value("d").toString(), msg.value("id").toInt(), false, QJsonValue(), QStringLiteral("Доступ запрещен"), kEFail);
    }
    return;
  }
  if (op == "refused") return;
  if (op == "return") {
    // The answer of a page function: whoever waits for it is in a nested
    // event loop; wake it, nothing runs here.
    auto it = waiters_.find(msg.value("id").toInt());
    if (it == waiters_.end()) return;
    Waiter* w = it->second;
    w->done = true;
    w->ok = msg.value("ok").toBool();
    w->value = msg.value("value");
    w->error = msg.value("error").toString();
    return;
  }
  // Other requests are queued with the current generation instead of running here, so a request
  // from a page that has gone before its turn is skipped.
  queue_.push_back({generation_, msg});
  Wake();
}

void PageBridge::RunNext() {
  if (queueHead_ >= queue_.size()) return;
  Request request = std::move(queue_[queueHead_++]);
  // Emptying the drained queue keeps it from growing. Otherwise another wake is scheduled, so the
  // remaining requests run one per loop turn.
  if (queueHead_ == queue_.size()) {
    queue_.clear();
    queueHead_ = 0;
  } else {
    Wake();
  }
  if (request.generation != generation_) return;
  Run(request.message);
}

void PageBridge::Answer(const QString& doc, int id, bool ok, const QJsonValue& value, const QString& error, int32_t code) {
  QJsonObject reply{{"op", "result"}, {"id", id}, {"ok", ok}, {"d", doc}};
  if (ok) {
    reply.insert("value", value);
  } else {
    reply.insert("error", error);
    // A failure carries its code as a JSON number next to the error text.
    reply.insert("code", static_cast<double>(code));
  }
  Send(reply);
}

void PageBridge::Run(const QJsonObject& msg) {
  const QString op = msg.value("op").toString();
  const int id = msg.value("id").toInt();
  const QString doc = msg.value("d").toString();
  // Kept so that page functions called and forgets sent during this request go to the same
  // document.
  currentDoc_ = doc;
  const uint64_t generation = generation_;
  // Invoke can pump events, so the page may reset or the bridge may be destroyed before it
  // returns. The generation and the QPointer detect both.
  QPointer<PageBridge> self(this);
  try {
    if (op == "release") {
      // Release and flush send no answer, even when they have an id.
      handles_.erase(msg.value("h").toInt());
      return;
    }
    if (op == "flush") {
      if (flush_) flush_(msg.value("tag").toString());
      return;
    }
    std::vector<Variant> args;
    // Arguments are decoded first, so a released handle among them fails the request with its own
    // message.
    for (const QJsonValue& a : msg.value("args").toArray()) args.push_back(Decode(a));
    if (op == "window") {
      if (windowOp_) windowOp_(msg.value("name").toString(), args);
      return;
    }
    const Variant target = Handle(msg.value("h").toInt(-1));
    if (target.IsEmpty()) throw AutomationError(kEFail, "Объект уже освобожден", "", "");
    if (target.Type() != VarType::Object) throw AutomationError(kDispEMemberNotFound, "Элемент не найден.", "", "");
    ObjectRef object = target.AsObject();
    const std::string name = U(msg.value("name").toString());
    // Names are resolved against the object on each call, and a negative id means the name is
    // unknown.
    const int32_t dispid = object->GetIdOfName(name);
    if (dispid < 0) throw AutomationError(kDispEUnknownName, "Неизвестное имя.", object->Class().progId, "");
    MemberKind kind = MemberKind::Method;
    if (op == "get") kind = MemberKind::PropertyGet;
    else if (op == "put") kind = MemberKind::PropertyPut;
    else if (op != "call") throw AutomationError(kEFail, "Неизвестный запрос страницы", "", "");
    // By now every op other than get, put and call has thrown.
    Variant result = object->Invoke(dispid, kind, args);
    // The method may have pumped events while the page went away.
    if (!self || generation != generation_) return;
    Answer(doc, id, true, Encode(result), {}, 0);
  } catch (const AutomationError& e) {
    // A failure is answered only when the request has a nonzero id and the same page is still
    // current.
    if (self && generation == generation_ && id) Answer(doc, id, false, {}, Q(e.Description()), e.Code());
  } catch (const std::exception& e) {
    if (self && generation == generation_ && id) Answer(doc, id, false, {}, Q(e.what()), kEUnexpected);
  }
}

// Blocks the caller in a nested event loop until a "return" arrives through post(), the page is
// reset or the bridge is destroyed.
Variant PageBridge::CallPageFunction(int fn, const std::vector<Variant>& args) {
  Waiter waiter;
  const int call = nextCall_++;
  // The waiter lives in this stack frame and the map holds only its address. The entry is erased
  // before returning, unless the bridge itself is gone.
  waiters_[call] = &waiter;
  QJsonArray encoded;
  for (const Variant& a : args) encoded.append(Encode(a));
  QPointer<PageBridge> self(this);
  Send(QJsonObject{{"op", "invoke"}, {"id", call}, {"fn", fn}, {"args", encoded}, {"d", currentDoc_}});
  // Wait with the event loop running: the page answers through post().
  WaitWithEvents([&] { return waiter.done || !self; });
  if (self) waiters_.erase(call);
  // done still false means the wait ended because the bridge was destroyed.
  if (!waiter.done) throw std::runtime_error("Окно страницы закрыто");
  if (!waiter.ok) throw std::runtime_error(U(waiter.error));
  // The value is decoded only while the bridge lives, because Decode uses its handles and page
  // values.
  return self ? Decode(waiter.value) : Variant();
}

}  // namespace vexa
