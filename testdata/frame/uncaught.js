// An error nobody catches ends the script with status 1.
print("before");
var t = createObject("vexaFrameTest");
t.fail("Файл отчета не найден");
print("never");
