// vexaSigns as a page uses it: every member answers at once.
var s = createObject("vexaSigns");
print("[" + s.MakeHash(arguments[0]) + "]", "[" + s.SignString("text", "id") + "]",
      s.TestStringSignLocaly("text", "sign", "key"), s.TestStringSignRemotly("text", "sign", "http://127.0.0.1:9/"));
