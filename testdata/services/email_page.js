// vexaEmail as a page uses it: a message file, sending it over SMTP,
// copying a file, and a copy that fails with a message for the user.
// Arguments: the SMTP server's port on 127.0.0.1, a folder to work in.
var port = arguments[0], dir = arguments[1];
var mail = createObject("vexaEmail");
var fs = createObject("vexaFileSystem");
fs.putString("<form id=\"F1\"/>", dir + "/f1.xml");
mail.makeEmailFile("tax@example.ru", "firm@example.ru", "Отчёт", "Текст", dir + "/f1.xml", dir + "/out/letter.eml");
print("file written:", fs.getSize(dir + "/out/letter.eml") > 0);
print("sent:", "[" + mail.sendEmailManually("tax@example.ru", "firm@example.ru", "Отчёт", "Текст", dir + "/f1.xml",
                                          "127.0.0.1", port, "", "") + "]");
print("copied:", mail.copyFile(dir + "/f1.xml", dir + "/copies/f1.xml"), fs.getString(dir + "/copies/f1.xml"));
print("missing:", mail.copyFile(dir + "/nothing.xml", dir + "/copies/x.xml"));
print("online:", mail.isOnline());
