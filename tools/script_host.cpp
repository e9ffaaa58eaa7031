/*
 * Runs a JavaScript file in a QJSEngine and bridges its values to automation objects. ScriptHost
 * owns the engine, puts createObject, print and exit on the global object, and converts values
 * both ways with ToScript and ToVariant. Each automation object reaches the script as an
 * ObjectHandle wrapped in the prelude's Proxy, whose property reads and writes become kind, call,
 * get and put calls that end in the object's Invoke by dispatch id. Script functions handed to
 * objects become JsFunction callbacks into the same engine. RunScriptFile builds one host per run,
 * evaluates the file, waits for headless background work, and turns exit() or an uncaught error
 * into the returned status.
 */
#include "tools/script_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QObject>
#include <QPointer>
#include <cmath>
#include <limits>
#include <ostream>

#include "base/ui_services.h"
#include "frame/automation.h"
#include "frame/object_factory.h"

namespace vexa {

// Declared ahead because ObjectHandle holds a ScriptHost pointer before that class is defined.
class ScriptHost;

namespace {

// Converts between UTF-8 std::string and QString. The explicit size keeps the whole byte range,
// embedded zero bytes included.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string U(const QString& s) { return s.toUtf8().toStdString(); }

// Builds the proxies that make automation objects look like script objects,
// and the small XML document value.
const char* kPrelude = R"JS(
(function () {
  var handleKey = "__vexa_handle__";
  function XmlText(xml) { this.xml = xml; }
  XmlText.prototype.toString = function () { return this.xml; };
  XmlText.prototype.__vexa_xml__ = true;
  function wrap(handle) {
    var target = { h: handle };
    return new Proxy(target, {
      get: function (t, key) {
        if (key === handleKey) return t.h;
        if (typeof key !== "string") return undefined;
        var kind = t.h.kind(key);
        if (kind === 1) return function () { return t.h.call(key, Array.prototype.slice.call(arguments)); };
        if (kind === 2) return t.h.get(key);
        if (key === "toString") return function () { return "[object " + t.h.className() + "]"; };
        return undefined;
      },
      set: function (t, key, value) {
        if (typeof key !== "string") return false;
        t.h.put(key, value);
        return true;
      },
      has: function (t, key) { return typeof key === "string" && t.h.kind(key) !== 0; }
    });
  }
  return { wrap: wrap, xml: function (text) { return new XmlText(text); } };
})
)JS";

}  // namespace

// One automation object seen by the script; released when the script's
// last reference to it is collected.
class ObjectHandle : public QObject {
  Q_OBJECT
 public:
  ObjectHandle(ScriptHost* host, ObjectRef object) : host_(host), object_(std::move(object)) {}
  const ObjectRef& Object() const { return object_; }

  // 0: no such member; 1: a method; 2: a readable property; 3: write-only.
  Q_INVOKABLE int kind(const QString& name) const;
  // The prelude passes the script's arguments as one array, and each element goes through
  // ToVariant in order.
  Q_INVOKABLE QJSValue call(const QString& name, const QJSValue& args);
  Q_INVOKABLE QJSValue get(const QString& name);
  Q_INVOKABLE void put(const QString& name, const QJSValue& value);
  // Used by the Proxy when a script asks for toString and the object itself has no member of that
  // name.
  Q_INVOKABLE QString className() const { return Q(object_->ClassName()); }

 private:
  // Shared path of call, get and put. It maps the name to a dispatch id, invokes, and turns
  // automation errors into script exceptions.
  QJSValue Run(const QString& name, MemberKind kind, std::vector<Variant> args);
  ScriptHost* host_;
  ObjectRef object_;
};

// A stream handed to the script: opaque, passed back as it came.
class StreamHandle : public QObject {
  Q_OBJECT
 public:
  // Holds only the stream. ToVariant hands the same StreamPtr back when the script passes the
  // handle to an object.
  explicit StreamHandle(StreamPtr stream) : stream_(std::move(stream)) {}
  const StreamPtr& Stream() const { return stream_; }

 private:
  StreamPtr stream_;
};

class ScriptHost : public QObject {
  Q_OBJECT
 public:
  ScriptHost(std::ostream& out) : out_(out) {
    // The host lives on the C++ stack in RunScriptFile, so the engine's collector must never
    // delete it even though the script holds it as __vexa_host__.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // Evaluating the prelude yields a function; calling it once gives the {wrap, xml} object kept
    // in helpers_ for ToScript.
    helpers_ = engine_.evaluate(QString::fromUtf8(kPrelude)).call();
    QJSValue self = engine_.newQObject(this);
    QJSValue global = engine_.globalObject();
    global.setProperty("__vexa_host__", self);
    // The globals are JavaScript wrappers so that print's variable argument list reaches the host
    // as one array.
    engine_.evaluate(
        "var createObject = function (name) { return __vexa_host__.createObject(name); };"
        "var print = function () { __vexa_host__.print(Array.prototype.slice.call(arguments)); };"
        "var exit = function (status) { __vexa_host__.exit(status); };");
  }

  QJSEngine& Engine() { return engine_; }
  bool ExitRequested() const { return exitRequested_; }
  int ExitStatus() const { return exitStatus_; }

  // The name goes through ToVariant and ToString, so a number or other value is accepted as its
  // text. Throw only sets a pending exception, so the empty value returned afterwards is never
  // seen by the script.
  Q_INVOKABLE QJSValue createObject(const QJSValue& name) {
    try {
      return ToScript(CreateAutomationObject(ToVariant(name).ToString()));
    } catch (const AutomationError& e) {
      Throw(e.Code(), e.Description());
    } catch (const std::exception& e) {
      Throw(kEUnexpected, e.what());
    }
    return QJSValue();
  }

  Q_INVOKABLE void print(const QJSValue& args) {
    std::string line;
    // The array's length, read as a property; each element is converted with toString and joined
    // with single blanks.
    int n = args.property("length").toInt();
    for (int i = 0; i < n; ++i) {
      if (i) line += ' ';
      line += U(args.property(static_cast<quint32>(i)).toString());
    }
    // The flush after each line keeps script output in order with messages written to the error
    // stream.
    out_ << line << '\n' << std::flush;
  }

  Q_INVOKABLE void exit(const QJSValue& status) {
    exitRequested_ = true;
    // exit() with no argument gives 0; exit(3) gives 3. Interrupting the engine stops evaluation
    // at once, and RunScriptFile then reads the status from here.
    exitStatus_ = status.isUndefined() ? 0 : status.toInt();
    engine_.setInterrupted(true);
  }

  void Throw(HResult code, const std::string& message) {
    QJSValue error = engine_.newErrorObject(QJSValue::GenericError, Q(message));
    // Scripts can read the automation code from `number` and the text from `description` as well
    // as `message`.
    error.setProperty("number", static_cast<int>(code));
    error.setProperty("description", Q(message));
    engine_.throwError(error);
  }

  QJSValue ToScript(const Variant& v);
  Variant ToVariant(const QJSValue& v);

 private:
  std::ostream& out_;
  QJSEngine engine_;
  QJSValue helpers_;
  // Counts the object wrappers made, so that every 256th one triggers the deferred-delete pass.
  uint64_t handlesMade_ = 0;
  bool exitRequested_ = false;
  int exitStatus_ = 0;
};

namespace {

// A script function held by an object (a callback).
class JsFunction : public ScriptFunction {
 public:
  // host_ is a QPointer, so a callback kept by an object after the host is gone becomes null and
  // Call throws instead of touching a destroyed engine.
  JsFunction(ScriptHost* host, QJSValue fn) : host_(host), fn_(std::move(fn)) {}
  const QJSValue& Function() const { return fn_; }

  // Each argument is converted to a script value, and the function runs in the host's engine. A
  // pending engine error, or an Error object returned as the result, counts as failure; any other
  // result is converted back and returned.
  Variant Call(const std::vector<Variant>& args) override {
    if (!host_) throw std::runtime_error("Сценарий уже завершен");
    QJSValueList list;
    for (const Variant& a : args) list << host_->ToScript(a);
    QJSValue result = fn_.call(list);
    QJSEngine& engine = host_->Engine();
    if (engine.hasError()) result = engine.catchError();
    else if (!result.isError()) return host_->ToVariant(result);
    // An interrupt means exit() ran inside the callback; that case is reported apart from ordinary
    // script errors.
    if (engine.isInterrupted()) throw std::runtime_error("Сценарий прерван");
    throw std::runtime_error(U(result.isError() ? result.property("message").toString()
                                                : result.toString()));
  }

 private:
  QPointer<ScriptHost> host_;
  QJSValue fn_;
};

}  // namespace

QJSValue ScriptHost::ToScript(const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty: return QJSValue();
    case VarType::Null: return QJSValue(QJSValue::NullValue);
    case VarType::Bool: return QJSValue(v.AsBool());
    case VarType::Int: return QJSValue(v.AsInt());
    case VarType::Double: return QJSValue(v.AsDouble());
    case VarType::String: return QJSValue(Q(v.AsString()));
    case VarType::Object:
      // An object variant holding no object reaches the script as null.
      if (!v.AsObject()) return QJSValue(QJSValue::NullValue);
      // Handles the collector found unreachable are deleted later, and no
      // event loop runs in a script: now and then release their objects.
      if (++handlesMade_ % 256 == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      // The handle has no parent, so the engine takes ownership of it. The script sees only the
      // Proxy returned by wrap.
      return helpers_.property("wrap").call({engine_.newQObject(new ObjectHandle(this, v.AsObject()))});
    case VarType::Function:
      // Only functions that came from this script map back to themselves; other callbacks reach
      // the script as undefined.
      if (auto* js = dynamic_cast<JsFunction*>(v.AsFunction().get())) return js->Function();
      return QJSValue();
    case VarType::Xml: return helpers_.property("xml").call({Q(v.AsXml().xml)});
    case VarType::Stream: return engine_.newQObject(new StreamHandle(v.AsStream()));
  }
  // Reached only for a type value outside the enumerators above.
  return QJSValue();
}

Variant ScriptHost::ToVariant(const QJSValue& v) {
  if (v.isUndefined()) return Variant();
  if (v.isNull()) return Variant::Null();
  if (v.isBool()) return Variant(v.toBool());
  // Whole numbers within int32 become Int and all others Double: 5 gives Int 5, while 2.5, 3e9 and
  // -0 stay Double, so the sign of negative zero survives.
  if (v.isNumber()) {
    double d = v.toNumber();
    if (std::trunc(d) == d && d >= std::numeric_limits<int32_t>::min() &&
        d <= std::numeric_limits<int32_t>::max() && !(d == 0 && std::signbit(d)))
      return Variant(static_cast<int32_t>(d));
    return Variant(d);
  }
  if (v.isString()) return Variant(U(v.toString()));
  // Tested before the object checks, because functions are objects too.
  if (v.isCallable()) return Variant(ScriptFunctionPtr(std::make_shared<JsFunction>(this, v)));
  if (v.isQObject()) {
    if (auto* s = qobject_cast<StreamHandle*>(v.toQObject())) return Variant(s->Stream());
  }
  if (v.isObject()) {
    // Through the Proxy's get this property yields the ObjectHandle. On any other object it is
    // undefined, and the cast gives null.
    QJSValue handle = v.property("__vexa_handle__");
    if (auto* h = qobject_cast<ObjectHandle*>(handle.toQObject())) return Variant(h->Object());
    // XmlText values carry the __vexa_xml__ marker on their prototype and keep the text in `xml`.
    if (v.property("__vexa_xml__").toBool()) return Variant(XmlDocument{U(v.property("xml").toString())});
  }
  // Arrays, plain objects and anything else reach automation objects as their string form.
  return Variant(U(v.toString()));
}

int ObjectHandle::kind(const QString& name) const {
  int32_t dispid = object_->GetIdOfName(U(name));
  // A negative dispatch id means the object has no member of that name.
  if (dispid < 0) return 0;
  const InterfaceInfo& iface = object_->Interface();
  // The member found for the id decides the kind: a method gives 1, another member gives 2, and no
  // member gives 3.
  if (const MemberInfo* m = iface.FindMember(dispid, MemberKind::Method))
    return m->kind == MemberKind::Method ? 1 : 2;
  return 3;
}

QJSValue ObjectHandle::Run(const QString& name, MemberKind kind, std::vector<Variant> args) {
  int32_t dispid = object_->GetIdOfName(U(name));
  try {
    // An unknown name is raised as an AutomationError so that it reaches the script through the
    // same Throw as the object's own errors.
    if (dispid < 0)
      throw AutomationError(kDispEUnknownName, StandardErrorText(kDispEUnknownName) + " " + U(name),
                            object_->Class().progId, object_->Interface().name);
    return host_->ToScript(object_->Invoke(dispid, kind, args));
  } catch (const AutomationError& e) {
    host_->Throw(e.Code(), e.Description());
  }
  return QJSValue();
}

QJSValue ObjectHandle::call(const QString& name, const QJSValue& args) {
  std::vector<Variant> values;
  int n = args.property("length").toInt();
  for (int i = 0; i < n; ++i) values.push_back(host_->ToVariant(args.property(static_cast<quint32>(i))));
  return Run(name, MemberKind::Method, std::move(values));
}

QJSValue ObjectHandle::get(const QString& name) { return Run(name, MemberKind::PropertyGet, {}); }

// Whatever the property put returns is ignored.
void ObjectHandle::put(const QString& name, const QJSValue& value) {
  Run(name, MemberKind::PropertyPut, {host_->ToVariant(value)});
}

int RunScriptFile(const std::string& path, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
  QFile file(Q(path));
  if (!file.open(QIODevice::ReadOnly)) {
    err << "vexa: cannot read the script " << path << ": " << U(file.errorString()) << '\n';
    // The file is read before any host exists, so a missing file never starts the engine.
    return kScriptNotFound;
  }
  QString program = QString::fromUtf8(file.readAll());
  QString absolute = QFileInfo(file).absoluteFilePath();
  // Objects created during the run can ask for the script's absolute path; the provider is cleared
  // once the host is gone.
  SetStartAddressProvider([absolute] { return U(absolute); });

  int status = kScriptOk;
  {
    ScriptHost host(out);
    QJSEngine& engine = host.Engine();
    // `arguments` holds only the words after the script file, as strings.
    QJSValue list = engine.newArray(static_cast<uint>(args.size()));
    for (size_t i = 0; i < args.size(); ++i) list.setProperty(static_cast<quint32>(i), Q(args[i]));
    engine.globalObject().setProperty("arguments", list);

    QStringList stack;
    // The stack is filled only when evaluation ends in an uncaught exception, so an empty stack
    // together with a non-error result means success.
    QJSValue result = engine.evaluate(program, absolute, 1, &stack);
    // Requests the script left running in the background still call back,
    // as they would on a page that stays open.
    if (!host.ExitRequested() && !result.isError() && stack.isEmpty()) {
      if (auto* headless = dynamic_cast<HeadlessUiServices*>(&Ui()))
        headless->FinishBackgroundWork([&host] { return host.ExitRequested(); });
    }
    // exit() is checked first, so its status wins over whatever evaluation returned after the
    // interrupt.
    if (host.ExitRequested()) {
      status = host.ExitStatus();
    } else if (result.isError() || !stack.isEmpty()) {
      std::string where = path;
      // Frames read "function:line:column:file"; the first frame in a file
      // is the script's own line (the object proxies have no file).
      for (const QString& frame : stack) {
        // Splitting "main:12:5:/tmp/a.js" gives line "12", so the message reads "path:12: ...".
        // Rejoining from the fourth part keeps file names that contain colons whole.
        QStringList parts = frame.split(':');
        if (parts.size() >= 4 && !parts.mid(3).join(':').isEmpty()) {
          where += ":" + U(parts[1]);
          break;
        }
      }
      std::string message =
          U(result.isError() ? result.property("message").toString() : result.toString());
      err << where << ": " << message << '\n';
      status = kScriptFailed;
    }
  }
  SetStartAddressProvider(nullptr);
  return status;
}

}  // namespace vexa

#include "script_host.moc"
