// vexaWindows as a page uses it. Run with --select=ANSWER for the open
// dialog and --cancel-progress-after=2 --answer=yes to stop the progress.
var win = createObject("vexaWindows");
print("user known:", win.userName() !== "", "computer known:", win.computerName() !== "");
print("no user:", win.verifyUser("", "anything"));
print("chosen:", win.openFileDialog("f1.xml", "Данные|*.xml", "xml", "Открыть"));
print("cancelled:", win.saveFileDialog("f1.xml", "Данные|*.xml"));
print("no folder:", "[" + win.selectFolderDialog("/data") + "]");
win.regSetValue("page\\test", "Server", "srv1");
print("setting:", win.regGetValue("page\\test", "server", "none"));
win.regSetValue("page\\test", "Server");
print("removed:", win.regGetValue("page\\test", "Server", "none"));
var folder = win.getTempFolder("pageTmp");
var a = win.getTempFileName("pageTmp"), b = win.getTempFileName("pageTmp");
print("names differ:", a !== b, "inside:", a.indexOf(folder + "/") === 0);
print("deleted:", win.deleteTempFolder("pageTmp"), "root kept:", win.deleteTempFolder("", true));
var steps = 0;
for (var i = 0; i <= 5 && win.showProgress("Шаг " + i, i, 5); i++) steps++;
print("progress steps before the abort:", steps);
win.processMessages();
