/*
 * Provides the script object vexaEmail. Its constructor binds each script method name to a lambda
 * that reads positional string arguments: 0 to, 1 from, 2 subject, 3 body, 4 a comma list of
 * attachments, and after these the arguments each method needs. The lambdas turn the arguments
 * into an EmailLetter and hand it to the message builder, the SMTP sender, an xdg-email child
 * process, the GnuPG helpers or the file copier. Failures reach the script in three ways:
 * EEmailError is thrown out of makeEmailFile, sendEmail and sendEmailOutlook; sendEmailManually
 * returns error text; copyFile shows a message box and returns false.
 */
#include "services/email/vexaEmail.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/fs_util.h"
#include "base/settings.h"
#include "base/ui_services.h"
#include "base/work_folders.h"
#include "frame/object_factory.h"
#include "services/email/child_process.h"
#include "services/email/email_message.h"
#include "services/email/gnupg.h"
#include "services/email/smtp_send.h"
#include "services/locked_file_stream.h"
#include "services/script_path.h"

namespace vexa {
namespace {

// Each attachment is mapped through LocalPath and the list is rejoined with commas. Empty entries
// are dropped by SplitCommaList, so " a , ,b," gives two files.
EmailLetter Letter(CallArgs& a) {
  EmailLetter letter;
  letter.to = a.Str(0);
  letter.from = a.Str(1);
  letter.subject = a.Str(2);
  letter.body = a.Str(3);
  for (const std::string& file : SplitCommaList(a.Str(4))) {
    if (!letter.attachments.empty()) letter.attachments += ",";
    letter.attachments += LocalPath(file);
  }
  return letter;
}

// The current time goes into the message. Folders are made before writing, and a failed write
// throws with the path as the script gave it.
void WriteMessageFile(const EmailLetter& letter, const std::string& path) {
  std::string message = BuildEmailMessage(letter, std::time(nullptr));
  const std::string file = LocalPath(path);
  MakeDirs(ExtractFilePath(file));
  if (!WriteFileSafely(file, message)) throw EEmailError("Ошибка записи файла " + path);
}

void ShowError(const std::string& text) {
  MessageBoxRequest box;
  box.text = text;
  box.caption = "Ошибка";
  box.icon = MsgIcon::Error;
  box.buttons = MsgButtons::Ok;
  Ui().MessageBox(box);
}

// The desktop's mail client with a new message: subject, body and
// attachments, addressed to every address of the list.
void SendThroughMailClient(const EmailLetter& letter) {
  // The arguments are passed as a vector, so a subject or body holding shell characters reaches
  // xdg-email unchanged. Recipients come last, one argument each.
  std::vector<std::string> argv{"xdg-email", "--utf8", "--subject", letter.subject, "--body", letter.body};
  for (const std::string& file : SplitCommaList(letter.attachments)) {
    argv.push_back("--attach");
    argv.push_back(file);
  }
  for (const std::string& to : SplitCommaList(letter.to)) argv.push_back(to);
  // 60 s at most. A timeout or a non-zero exit status both throw, with the status in the text.
  ChildResult r = RunChild(argv, "", 60000);
  if (!r.started) throw EEmailError("Почтовая программа недоступна: не найдена программа xdg-email");
  if (r.timedOut || r.status != 0)
    throw EEmailError("Почтовая программа не приняла письмо. Код ошибки " + std::to_string(r.status));
}

}  // namespace

// A missing setting, or any value other than "1", counts as online.
bool IsOnline() {
  auto offline = TSettingsStore::Default().Read(SettingsScope::User, std::string(kBrowserSettingsKey) + "Internet",
                                                "WorkOffline");
  return !(offline && *offline == "1");
}

// The checks run in order: the source exists, the destination folder is made, then the copy. The
// first failure shows one message box and stops.
bool CopyFileWithMessages(const std::string& source, const std::string& destination) {
  const std::string from = LocalPath(source), to = LocalPath(destination);
  if (!FileExists(from)) {
    ShowError("Файл не найден " + source + ".");
    return false;
  }
  std::string folder = ExtractFilePath(to);
  if (!folder.empty() && !MakeDirs(folder)) {
    ShowError("Ошибка создания каталога " + folder + ". " + std::strerror(errno));
    return false;
  }
  try {
    TLockedFileStream in(from, TLockedFileStream::Mode::Read);
    TLockedFileStream out(to, TLockedFileStream::Mode::Create);
    char buffer[8192];
    // Copies until Read returns 0. Finish runs only after every byte is written, and any exception
    // from opening, reading or writing ends up in the catch below.
    for (size_t n; (n = in.Read(buffer, sizeof buffer)) > 0;) out.Write(buffer, n);
    out.Finish();
  } catch (const std::exception& e) {
    ShowError("Ошибка копирования " + source + " -> " + destination + ". " + e.what());
    return false;
  }
  return true;
}

TvexaEmail::TvexaEmail() : AutomationObject("vexaEmail") {
  Bind("isOnline", [](CallArgs&) { return Variant(IsOnline()); });
  Bind("makeEmailFile", [](CallArgs& a) {
    WriteMessageFile(Letter(a), a.Str(5));
    return Variant();
  });
  Bind("sendEmail", [](CallArgs& a) {
    // The same file name is used in the temporary folder on every call, so each call overwrites
    // the previous draft.
    const std::string file = TempFolder() + "tarmilon.eml";
    WriteMessageFile(Letter(a), file);
    Ui().OpenWithProgram(file, "");
    return Variant();
  });
  Bind("sendEmailManually", [](CallArgs& a) {
    // Argument 9 is the Cc list. With unsent set to false the message carries no draft mark. Build
    // failures, such as an unreadable attachment, come back as text instead of being thrown. The
    // envelope holds the To addresses first, then the Cc addresses; arguments 5 to 8 are host,
    // port, user and password.
    EmailLetter letter = Letter(a);
    letter.cc = a.Str(9);
    letter.unsent = false;
    std::string message;
    try {
      message = BuildEmailMessage(letter, std::time(nullptr));
    } catch (const std::exception& e) {
      return Variant(std::string(e.what()));
    }
    std::vector<std::string> recipients = SplitCommaList(letter.to);
    for (const std::string& cc : SplitCommaList(letter.cc)) recipients.push_back(cc);
    SmtpServer server{a.Str(5), a.Str(6), a.Str(7), a.Str(8)};
    return Variant(SendSmtp(server, letter.from, recipients, message));
  });
  Bind("sendEmailOutlook", [](CallArgs& a) {
    SendThroughMailClient(Letter(a));
    return Variant();
  });
  Bind("gpgInstalled", [](CallArgs&) { return Variant(GnuPGInstalled()); });
  Bind("cryptFor", [](CallArgs& a) {
    GnuPGEncrypt(a.Str(0), a.Str(1), a.Str(2));
    return Variant();
  });
  Bind("decrypt", [](CallArgs& a) { return Variant(GnuPGDecrypt(a.Str(0), a.Str(1), a.Str(2))); });
  Bind("copyFile", [](CallArgs& a) { return Variant(CopyFileWithMessages(a.Str(0), a.Str(1))); });
}

void RegisterEmailAutomationClasses() {
  // Each creation request gives a new object.
  RegisterAutomationClass("vexaEmail", [] { return MakeRef<TvexaEmail>(); });
}

}  // namespace vexa
