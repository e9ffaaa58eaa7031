// vexaHTTP as a page uses it: own headers and the referrer, answers and
// their headers, a refused address, and background requests whose
// callbacks arrive after the script's own code has run.
// Arguments: the server's address, an address nobody listens on.
var base = arguments[0], refused = arguments[1];
var http = createObject("vexaHTTP");
http.AddHeader("X-Form", "F1");
http.AddHeader("Referer", "http://pages/report.html");
print("get:", http.get(base + "/hello.txt"));
print("type:", http.getResponseHeader("Content-Type"), "[" + http.getResponseHeader("content-type") + "]");
print("post:", http.post(base + "/store", "a=1&b=2"));
print("404:", http.get(base + "/missing"));
try {
  http.get("http://");
} catch (e) {
  print("bad url:", e.message.replace(/\d+$/, "N"));
}

var bg = createObject("vexaHTTP");
bg.onData = function (h) {
  print("onData:", h.data);
  var next = createObject("vexaHTTP");
  next.onError = function (x) { print("onError:", x.error, "[" + x.data + "]"); };
  next.getAsync(refused + "/x");
};
bg.onError = function (h) { print("unexpected onError:", h.error); };
bg.getAsync(base + "/hello.txt");
bg = null;  // the page lets go; the request keeps its object
print("script end");
