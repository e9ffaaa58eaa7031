/*
 * Tests the e-mail message layout and the vexaEmail script object through Invoke.
 * HeadlessUiServices records message boxes and file opens instead of showing them. The EmailObject
 * fixture registers the class, creates one object and isolates a folder for each test; GnuPG
 * extends it with a real key in a temporary home. FakePrograms puts recorder scripts first in PATH
 * for as long as it lives. SmtpServerProcess runs a python3 SMTP server as a child process, learns
 * its port from the first line the server prints, and stops it by closing the server's input.
 */
#include "services/email/vexaEmail.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>

#include "base/cp1251.h"
#include "base/fs_util.h"
#include "base/settings.h"
#include "base/testing/test_files.h"
#include "base/ui_services.h"
#include "base/work_folders.h"
#include "frame/object_factory.h"
#include "services/email/child_process.h"
#include "services/email/email_message.h"
#include "services/email/gnupg.h"
#include "services/script_test_support.h"
#include "base/testing/test_locations.h"

// The test's own environment, handed to posix_spawn for the SMTP server.
extern char** environ;

namespace vexa {
namespace {

const std::string kData = vexa::testing::TestDataDir() + "/services/";

class EmailObject : public ::testing::Test {
 protected:
  // UI services are set before the object is made, so message boxes go to the log. Creation must
  // give an object, or the test stops.
  void SetUp() override {
    SetUiServices(&ui);
    RegisterEmailAutomationClasses();
    object = CreateAutomationObject("vexaEmail");
    ASSERT_EQ(object.Type(), VarType::Object);
    dir = testing::IsolateThisTest();
  }
  // The object is released before the UI services are removed.
  void TearDown() override {
    object = Variant();
    SetUiServices(nullptr);
  }
  AutomationObject& E() { return *object.AsObject(); }
  Variant Call(const char* name, std::vector<Variant> args = {}) { return Invoke(E(), name, std::move(args)); }

  HeadlessUiServices ui;
  Variant object;
  std::string dir;
};

// The Date line and the boundary change with the clock; the rest must not.
std::string WithoutClock(std::string message) {
  message = std::regex_replace(message, std::regex("Date: [^\r]*\r\n"), "Date: (date)\r\n");
  // Both sides of a comparison go through these replacements, so only clock-dependent text can
  // differ.
  return std::regex_replace(message, std::regex("Multipart Boundary \\d{10}"), "Multipart Boundary (time)");
}

TEST(EmailMessage, LaidOutByteForByte) {
  // UTC makes the fixed time 1700000000 give the same Date line on every machine, matching
  // letter.eml.
  setenv("TZ", "UTC", 1);
  tzset();
  EmailLetter letter;
  letter.to = "first@tax.ru, second@tax.ru";
  letter.from = "reports@firm.ru";
  letter.subject = "Отчёт за Ёлки-2023";  // KOI8-R letters, Ё and ё as in Windows-1251
  letter.body = "Добрый день! Ёж, ёлка.";
  letter.attachments = kData + "attachment.bin," + kData + "empty.txt";  // the empty one: one empty line
  EXPECT_EQ(BuildEmailMessage(letter, 1700000000), testing::ReadFile(kData + "letter.eml"));
}

TEST(EmailMessage, PiecesOfTheLayout) {
  // Empty input gives only a line end. 45 bytes give exactly one 60-character line, because each
  // three 'a' bytes encode as "YWFh", 15 times. 46 bytes wrap after 60 characters.
  EXPECT_EQ(Base64Lines(""), "\r\n");
  EXPECT_EQ(Base64Lines("f"), "Zg==\r\n");
  std::string sixty;
  for (int i = 0; i < 15; ++i) sixty += "YWFh";
  EXPECT_EQ(Base64Lines(std::string(45, 'a')), sixty + "\r\n");
  EXPECT_EQ(Base64Lines(std::string(46, 'a')).find("\r\n"), 60u);  // 60 characters a line
  // Entries are trimmed and empty ones dropped.
  EXPECT_EQ(SplitCommaList(" a@x , ,b@y,"), (std::vector<std::string>{"a@x", "b@y"}));
  EXPECT_EQ(MessageDate(0), "Thu, 1 Jan 1970 00:00:00 GMT");

  // A line end in a header value cannot start a header of its own.
  EmailLetter letter;
  letter.to = "a@x.ru\r\nBcc: spy@evil.example";
  letter.from = "me@x.ru\nX-Evil: 1";
  letter.subject = "Тема\r\nBcc: spy@evil.example";
  // With line ends in To, From and Subject, no new header line may start. The subject's CR LF
  // shows up as two spaces.
  std::string m = BuildEmailMessage(letter, 0);
  EXPECT_EQ(m.find("\nBcc:"), std::string::npos);
  EXPECT_EQ(m.find("\nX-Evil:"), std::string::npos);
  EXPECT_NE(m.find("Subject: " + ToKoi8("Тема") + "  Bcc: spy@evil.example\r\n"), std::string::npos);
}

TEST_F(EmailObject, MessageFileWithoutAttachmentsAndItsErrors) {
  const std::string out = dir + "/letter.eml";
  // An empty sender gives no From line, so the message starts with To and then Subject.
  Call("makeEmailFile", {"one@tax.ru", "", "Тема", "Текст", "", out});
  std::string m = testing::ReadFile(out);
  EXPECT_EQ(m.rfind("To: one@tax.ru\r\nSubject: ", 0), 0u) << "no From line without a sender";
  std::smatch boundary;
  ASSERT_TRUE(std::regex_search(m, boundary, std::regex("--= Multipart Boundary \\d{10}\r\n")));
  // The text part, then at once the closing delimiter.
  std::string b = boundary.str().substr(2, boundary.str().size() - 4);
  EXPECT_NE(m.find("\r\n\r\n" + ToKoi8("Текст") + "\r\n--" + b + "--\r\n"), std::string::npos);
  // Without attachments there is no binary part.
  EXPECT_EQ(m.find("application/octet-stream"), std::string::npos);

  try {
    // A missing attachment must surface as a script error carrying the read-error text.
    Call("makeEmailFile", {"one@tax.ru", "", "s", "b", dir + "/missing.xml", out});
    ADD_FAILURE() << "a missing attachment must fail";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Description(), "Ошибка чтения файла " + dir + "/missing.xml");
  }

  // sendEmail: the file in the temporary folder, opened with its program.
  Call("sendEmail", {"one@tax.ru", "me@firm.ru", "s", "b", ""});
  const std::string draft = TempFolder() + "tarmilon.eml";
  // The draft carries the unsent mark, and the last UI log entry is an open of exactly that file.
  EXPECT_NE(testing::ReadFile(draft).find("X-Unsent: 1\r\n"), std::string::npos);
  EXPECT_EQ(ui.Log().back().kind, "open");
  EXPECT_EQ(ui.Log().back().text, draft);
}

TEST_F(EmailObject, CopyFileShowsItsFailures) {
  testing::WriteFile(dir + "/src.xml", "<form/>");
  testing::WriteFile(dir + "/blocker", "a file where a folder should be");
  struct Case {
    std::string src, dest;
    bool copied;
    std::string message;
  };
  // Order matters: the first case creates the folder "new", which the last case then tries to open
  // as a file. "blocker" is a file, so making a folder under it fails.
  const Case cases[] = {
      {dir + "/src.xml", dir + "/new/deeper/copy.xml", true, ""},
      {dir + "/missing.xml", dir + "/copy.xml", false, "Файл не найден " + dir + "/missing.xml."},
      {dir + "/src.xml", dir + "/blocker/copy.xml", false, "Ошибка создания каталога " + dir + "/blocker/. "},
      {dir + "/src.xml", dir + "/new", false, "Ошибка копирования " + dir + "/src.xml -> " + dir + "/new. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    // Each failure must add exactly one log entry; a success adds none.
    size_t before = ui.Log().size();
    EXPECT_EQ(Call("copyFile", {c.src, c.dest}).AsBool(), c.copied);
    if (c.copied) {
      EXPECT_EQ(testing::ReadFile(c.dest), "<form/>");
      EXPECT_EQ(ui.Log().size(), before);
    } else {
      ASSERT_EQ(ui.Log().size(), before + 1);
      // Only the prefix is compared, because the system error or exception text follows it.
      EXPECT_EQ(ui.Log().back().text.rfind(c.message, 0), 0u) << ui.Log().back().text;
      EXPECT_EQ(ui.Log().back().caption, "Ошибка");
    }
  }
}

TEST_F(EmailObject, OnlineUnlessSetToWorkOffline) {
  const std::string key = std::string(kBrowserSettingsKey) + "Internet";
  EXPECT_TRUE(Call("isOnline").AsBool());
  // The value is deleted again, so later tests see the default.
  TSettingsStore::Default().Write(SettingsScope::User, key, "WorkOffline", "1");
  EXPECT_FALSE(Call("isOnline").AsBool());
  TSettingsStore::Default().DeleteValue(SettingsScope::User, key, "WorkOffline");
  EXPECT_TRUE(Call("isOnline").AsBool());
}

// A folder of stand-in programs put first in PATH for one test.
class FakePrograms {
 public:
  // The fake folder is put first, so its programs win over the real ones. The destructor restores
  // the old PATH.
  explicit FakePrograms(const std::string& folder) : folder_(folder), oldPath_(std::getenv("PATH")) {
    MakeDirs(folder);
    setenv("PATH", (folder + ":" + oldPath_).c_str(), 1);
  }
  ~FakePrograms() { setenv("PATH", oldPath_.c_str(), 1); }
  // A program that writes its arguments, one a line, and then its standard
  // input into `record`.
  void Recorder(const std::string& name, const std::string& record) {
    // ">" starts a fresh record on each run. The "--stdin--" line separates the arguments from
    // what arrived on standard input.
    testing::WriteFile(folder_ + "/" + name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                                                 "'\necho --stdin-- >> '" + record + "'\ncat >> '" + record + "'\n");
    ::chmod((folder_ + "/" + name).c_str(), 0755);
  }
  // The folder "none" is never made, so no program at all can be found.
  void NoPrograms() { setenv("PATH", (folder_ + "/none").c_str(), 1); }

 private:
  std::string folder_;
  std::string oldPath_;
};

TEST_F(EmailObject, MailClientGetsTheMessageAsArguments) {
  FakePrograms fake(dir + "/bin");
  fake.Recorder("xdg-email", dir + "/args");
  testing::WriteFile(dir + "/a b.xml", "x");
  // The subject and body carry shell characters and the attachment name has a space. The expected
  // record shows each one as a single argument in order: --utf8, --subject, --body, --attach, then
  // the recipients, with empty standard input.
  Call("sendEmailOutlook", {"one@tax.ru,two@tax.ru", "me@firm.ru", "Тема; rm -rf /", "Текст $(id)", dir + "/a b.xml"});
  EXPECT_EQ(testing::ReadFile(dir + "/args"), "--utf8\n--subject\nТема; rm -rf /\n--body\nТекст $(id)\n--attach\n" + dir +
                                                 "/a b.xml\none@tax.ru\ntwo@tax.ru\n--stdin--\n");
  fake.NoPrograms();  // no mail client at all: an error
  try {
    Call("sendEmailOutlook", {"one@tax.ru", "", "s", "b", ""});
    ADD_FAILURE() << "expected an error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Description(), "Почтовая программа недоступна: не найдена программа xdg-email");
  }
}

TEST_F(EmailObject, PassphraseReachesGpgOnItsInputNeverItsCommandLine) {
  FakePrograms fake(dir + "/bin");
  fake.Recorder("gpg", dir + "/args");
  // The home is written with a backslash. The expected --homedir argument has a slash, so the
  // setting is normalised before it is passed.
  TSettingsStore::Default().Write(SettingsScope::Machine, "Software\\GNU\\GnuPG", "HomeDir", dir + "\\home");
  // A name starting with '-' checks that it is passed after "--".
  testing::WriteFile(dir + "/-in.gpg", "x");
  Call("decrypt", {dir + "/-in.gpg", dir + "/out.txt", "тайна 123"});
  std::string args = testing::ReadFile(dir + "/args");
  // The passphrase must start exactly 10 characters after the marker, right at the start of
  // standard input, and appear nowhere among the arguments.
  EXPECT_EQ(args.find("тайна"), args.find("--stdin--\n") + 10) << args;  // only after the arguments
  EXPECT_NE(args.find("--homedir\n" + dir + "/home\n"), std::string::npos);
  EXPECT_NE(args.find("-d\n--\n" + dir + "/-in.gpg\n"), std::string::npos);  // a name, never an option
  // The fake gpg writes no output, so a failed decrypt must leave no output file.
  EXPECT_FALSE(FileExists(dir + "/out.txt"));
  TSettingsStore::Default().DeleteKey(SettingsScope::Machine, "Software\\GNU\\GnuPG");
}

// A real gpg in a throw-away home with a generated key.
class GnuPG : public EmailObject {
 protected:
  void SetUp() override {
    EmailObject::SetUp();
    // Skips when no gpg is found in PATH.
    if (FindInPath("gpg").empty()) GTEST_SKIP() << "gpg is not installed";
    char name[] = "/tmp/vexa-gpg-XXXXXX";  // short: the agent's socket lives there
    ASSERT_NE(mkdtemp(name), nullptr);
    home = name;
    TSettingsStore::Default().Write(SettingsScope::Machine, "Software\\GNU\\GnuPG", "HomeDir", home);
    // Loopback pinentry with --passphrase-fd 0 takes the key's passphrase from the child's
    // standard input, the string passed next. Key generation may take up to 120 s.
    ChildResult made = RunChild({"gpg", "--homedir", home, "--batch", "--pinentry-mode", "loopback", "--passphrase-fd",
                                 "0", "--quick-gen-key", "Vexa Test <vexa@test.example>", "default", "default", "never"},
                                "Верный пароль\n", 120000);
    ASSERT_EQ(made.status, 0) << "key generation failed";
    // Brings the trust database up to date before the tests; its result is not checked.
    RunChild({"gpg", "--homedir", home, "--batch", "--check-trustdb"}, "", 60000);
  }
  void TearDown() override {
    if (!home.empty()) {
      // Runs only when SetUp got as far as making the home. The agent is stopped before the home
      // folder is deleted.
      RunChild({"gpgconf", "--homedir", home, "--kill", "gpg-agent"}, "", 30000);
      DeleteTree(home);
      TSettingsStore::Default().DeleteKey(SettingsScope::Machine, "Software\\GNU\\GnuPG");
    }
    EmailObject::TearDown();
  }
  std::string home;
};

TEST_F(GnuPG, EncryptsAndDecryptsWithTheRightPassphraseOnly) {
  EXPECT_TRUE(Call("gpgInstalled").AsBool());
  testing::WriteFile(dir + "/report.xml", "<form id=\"F1\">секретные данные</form>");
  Call("cryptFor", {dir + "/report.xml", dir + "/report.gpg", "vexa@test.example"});
  ASSERT_TRUE(FileExists(dir + "/report.gpg"));
  // The encrypted file must not contain the plain text.
  EXPECT_EQ(testing::ReadFile(dir + "/report.gpg").find("секретные"), std::string::npos);

  // A wrong passphrase first (the agent would remember a right one).
  testing::WriteFile(dir + "/plain.xml", "stale");
  EXPECT_FALSE(Call("decrypt", {dir + "/report.gpg", dir + "/plain.xml", "неверный"}).AsBool());
  // The stale file is removed even though decryption failed.
  EXPECT_FALSE(FileExists(dir + "/plain.xml"));
  EXPECT_TRUE(Call("decrypt", {dir + "/report.gpg", dir + "/plain.xml", "Верный пароль"}).AsBool());
  EXPECT_EQ(testing::ReadFile(dir + "/plain.xml"), "<form id=\"F1\">секретные данные</form>");
  // A missing input gives false.
  EXPECT_FALSE(Call("decrypt", {dir + "/missing.gpg", dir + "/other.xml", "Верный пароль"}).AsBool());
  // An unknown key encrypts nothing.
  Call("cryptFor", {dir + "/report.xml", dir + "/nobody.gpg", "nobody@nowhere.example"});
  EXPECT_FALSE(FileExists(dir + "/nobody.gpg"));

  // A home without a keyring makes gpgInstalled false.
  TSettingsStore::Default().Write(SettingsScope::Machine, "Software\\GNU\\GnuPG", "HomeDir", dir + "/empty-home");
  EXPECT_FALSE(Call("gpgInstalled").AsBool());
}

// The SMTP server of the tests: python3-aiosmtpd on a free loopback port,
// storing what it receives in `folder`.
class SmtpServerProcess {
 public:
  // Two pipes connect the server: the child's standard input reads in[0] and its standard output
  // writes out[1]. The parent closes the child's ends and keeps in[1]. `login`, when given, adds a
  // user name and a password to the server's arguments.
  SmtpServerProcess(const std::string& folder, const std::vector<std::string>& login) : folder_(folder) {
    MakeDirs(folder);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    std::vector<std::string> argv{"/usr/bin/python3", kData + "smtp_server.py", folder};
    argv.insert(argv.end(), login.begin(), login.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // If spawning fails, pid_ stays 0. The only write end of `out` is then closed, so the read
    // below hits end of file and the port stays empty, which the tests assert against.
    if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    // Blocks until the server prints its first line or exits. That line is taken as the port.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = line;
  }
  ~SmtpServerProcess() {
    if (stdin_ >= 0) ::close(stdin_);  // it ends when its input closes
    if (pid_ > 0) {
      int status;
      // Polls up to 100 times at 50 ms, 5 s in all, then kills the server and reaps it.
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(50000);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
  }
  const std::string& Port() const { return port_; }
  // Received messages are numbered from 1. An empty string means nothing arrived.
  std::string Message(int n) { return testing::ReadFileIfAny(folder_ + "/" + std::to_string(n) + ".eml"); }
  std::string Envelope(int n) { return testing::ReadFileIfAny(folder_ + "/" + std::to_string(n) + ".env"); }

 private:
  std::string folder_, port_;
  pid_t pid_ = 0;
  int stdin_ = -1;
};

TEST_F(EmailObject, SendsOverSmtpTheMessageTheFileHolds) {
  SmtpServerProcess server(dir + "/mail", {"reporter", "Пароль-1"});
  ASSERT_FALSE(server.Port().empty()) << "the SMTP server did not start (python3-aiosmtpd)";
  testing::WriteFile(dir + "/f1.xml", "<form id=\"F1\"/>");
  // A body line starting with a dot checks that the transfer returns that line as it was written.
  std::vector<Variant> letter{"first@tax.ru,second@tax.ru", "reports@firm.ru", "Отчёт", "Добрый день.\r\n.точка",
                              dir + "/f1.xml"};
  auto send = [&](const std::string& user, const std::string& pass, const std::string& cc) {
    std::vector<Variant> args = letter;
    // Arguments 5 to 9 are host, port, user, password and Cc.
    args.insert(args.end(), {Variant("127.0.0.1"), Variant(server.Port()), Variant(user), Variant(pass), Variant(cc)});
    return Call("sendEmailManually", args).AsString();
  };
  EXPECT_EQ(send("reporter", "Пароль-1", "boss@firm.ru"), "");
  std::vector<Variant> fileArgs = letter;
  // makeEmailFile with the same letter builds the reference message.
  fileArgs.push_back(dir + "/letter.eml");
  Call("makeEmailFile", fileArgs);
  // What arrived is the message file, sent: a Cc line, no draft mark.
  std::string expected = testing::ReadFile(dir + "/letter.eml");
  // 13 is the length of "X-Unsent: 1\r\n". The reference then gets the Cc line before Subject, as
  // the sent message has it.
  expected.replace(expected.find("X-Unsent: 1\r\n"), 13, "");
  expected.insert(expected.find("Subject: "), "Cc: boss@firm.ru\r\n");
  EXPECT_EQ(WithoutClock(server.Message(1)), WithoutClock(expected));
  // The envelope holds the login name, the sender, then the To and Cc recipients, one per line.
  EXPECT_EQ(server.Envelope(1), "reporter\nreports@firm.ru\nfirst@tax.ru\nsecond@tax.ru\nboss@firm.ru\n");

  // Without a password nothing is authenticated; the server still takes it.
  EXPECT_EQ(send("reporter", "", ""), "");
  // The empty first line shows that no login took place.
  EXPECT_EQ(server.Envelope(2), "\nreports@firm.ru\nfirst@tax.ru\nsecond@tax.ru\n");

  // A refused login: its error text, no message, no password in the text.
  std::string refused = send("reporter", "неверный-пароль", "");
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(refused.find("неверный-пароль"), std::string::npos);
  // The refused login stored no third message.
  EXPECT_EQ(server.Message(3), "");
}

TEST_F(EmailObject, SmtpFailuresAreReturnedAsText) {
  struct Case {
    std::string host, port;
    std::string attachment;
  };
  // Port 1 has no listener, 70000 is outside the port range, the host is empty, and the last case
  // fails while the message is built. Each error text must not contain the password "secret".
  const Case cases[] = {
      {"127.0.0.1", "1", ""},                    // nobody listens
      {"127.0.0.1", "70000", ""},                // no such port
      {"", "25", ""},                            // no server
      {"127.0.0.1", "1", dir + "/missing.xml"},  // an attachment that cannot be read
  };
  // An address with a line end would add commands of its own: refused.
  EXPECT_EQ(Call("sendEmailManually", {"a@x.ru>\r\nRCPT TO:<b@y.ru", "b@y.ru", "s", "b", "", "127.0.0.1", "25", "", ""})
                .AsString(),
            "Неверный адрес a@x.ru>\r\nRCPT TO:<b@y.ru");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + ":" + c.port + " " + c.attachment);
    std::string error =
        Call("sendEmailManually", {"a@x.ru", "b@y.ru", "s", "b", c.attachment, c.host, c.port, "u", "secret"}).AsString();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("secret"), std::string::npos);
  }
}

TEST(EmailScript, APageSendsAndCopies) {
  // Skips when the program is not built.
  if (testing::VexaProgram().empty()) GTEST_SKIP() << "the vexa program is not built";
  std::string dir = testing::IsolateThisTest();
  SmtpServerProcess server(dir + "/mail", {});
  ASSERT_FALSE(server.Port().empty());
  // Runs a script page against the server. Standard output must match the expected file, and
  // standard error must hold the headless message-box line for the missing file.
  auto run = testing::RunVexaScript({kData + "email_page.js", server.Port(), dir});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, testing::ReadFile(kData + "email_page.out")) << run.err;
  EXPECT_NE(run.err.find("vexa: message [Ошибка]: Файл не найден " + dir + "/nothing.xml. -> ok"), std::string::npos)
      << run.err;
  // The subject arrives in KOI8-R.
  EXPECT_NE(server.Message(1).find("Subject: " + ToKoi8("Отчёт")), std::string::npos);
}

}  // namespace
}  // namespace vexa
