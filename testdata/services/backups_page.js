// vexaBackups as a page uses it. Argument: a folder holding data/a.xml and
// data/b.xml.
var dir = arguments[0];
var bk = createObject("vexaBackups");
print("needed:", bk.needBackup(dir + "/backups", dir + "/data/*.xml"));
var zip = bk.backup(dir + "/backups", dir + "/data/*.xml");
print("written:", zip !== "");
print("again:", "[" + bk.backup(dir + "/backups", dir + "/data/*.xml") + "]");
print("needed now:", bk.needBackup(dir + "/backups", dir + "/data/*.xml"));
var names = bk.getFilesInZip(zip).split(",").map(function (e) { return e.split("\t")[0]; });
print("entries:", names.join(" "));
print("extracted:", bk.extractFileFromZip(zip, "a.xml,b.xml", dir + "/restored"));
print("not there:", bk.extractFileFromZip(zip, "c.xml", dir + "/restored"));
try {
  bk.getFilesInZip(dir + "/data/a.xml");
} catch (e) {
  print("not an archive:", e.message.indexOf("Ошибка чтения архива") === 0);
}
