// Drives the test class of the test plug-in module through the frame.
function check(what, got, want) {
  if (got !== want) throw new Error(what + ": got " + got + ", expected " + want);
  print(what + ":", got);
}
function failure(call) {
  try {
    call();
  } catch (e) {
    return e;
  }
  throw new Error("the call did not fail");
}

var t = createObject("VEXAFRAMETEST");
check("class", String(t), "[object vexaFrameTest]");
check("made by", t.Caption, "xvexatest");

// Omitted optional arguments take the type library's defaults.
check("all defaults", t.echo("a"), "a|3|true|dflt");
check("some defaults", t.ECHO("b", 5), "b|5|true|dflt");
check("no defaults", t.Echo("c", "7", 0, "x"), "c|7|false|x");

// Properties, names in any case.
t.caption = "Отчёт за квартал";
check("string property", t.CAPTION, "Отчёт за квартал");
t.count = 41.0;
check("integer property", t.Count, 41);
t.FLAG = 1;
check("Boolean property", t.flag, true);

// Errors arrive with the object's message unchanged.
var e = failure(function () { t.fail("Файл не найден: f1.xml"); });
check("error message", e.message, "Файл не найден: f1.xml");
check("error code", e.number >>> 0, 0x8000FFFF);
e = failure(function () { t.failCom(0x800401F3 | 0, "нет класса"); });
check("component code", (e.number >>> 0).toString(16), "800401f3");
e = failure(function () { t.sum("два", 1); });
check("conversion", e.message, "Несоответствие типа.");
e = failure(function () { t.echo(); });
check("missing argument", e.message, "Параметр не является необязательным.");
check("usable after errors", t.sum("2", 3), 5);

// Callbacks run synchronously; their results reach the object.
check("callback result", t.callBack(function (v) { return v * 2; }, 20), 41);
e = failure(function () { t.callBack(function () { throw new Error("сбой в обработчике"); }, 1); });
check("callback error", e.message, "сбой в обработчике");
t.onEvent = function (caption, value) { return caption + " / " + value; };
check("event", t.fire(5), "Отчёт за квартал / 5");

// Objects and other values travel both ways.
var child = t.makeChild();
check("returned object", child.caption, "child of Отчёт за квартал");
check("object round trip", t.echoVariant(child).Caption, "child of Отчёт за квартал");
check("null", t.echoVariant(null), null);
check("omitted VARIANT", t.echoVariant(), undefined);
check("double", t.echoVariant(2.5), 2.5);
check("value kinds", [1, 2.5, "s", true, null, undefined, t, function () {}]
          .map(function (v) { return t.kindOf(v); }).join(" "),
      "Int Double String Bool Null Empty Object Function");
var doc = t.xmlOf("<a>1</a>");
check("XML document", doc.xml, "<a>1</a>");
check("XML round trip", t.kindOf(doc) + " " + t.echoVariant(doc), "Xml <a>1</a>");
check("unknown member", t.noSuchMember, undefined);
check("member test", "echo" in t && !("noSuchMember" in t), true);
e = failure(function () { t.noSuchMember = 1; });
check("unknown write", e.message.indexOf("Неизвестное имя.") === 0, true);

// The factory.
check("unknown class", createObject("NoSuchClass"), null);
check("empty name", createObject(""), null);
check("declared only", createObject("VexaCompare"), null);
// xvexatest declares vexaStorage too; the name is served by the built-in
// class, or by nobody while that class is missing.
var storage = createObject("vexaStorage");
check("built-in name declared by a plug-in", storage === null || String(storage) === "[object vexaStorage]", true);
var a = createObject("vexaFrameTest"), b = createObject("vexaframetest");
a.Caption = "first";
check("distinct objects", b.Caption, "xvexatest");

check("arguments", arguments.join(","), "one,два");
