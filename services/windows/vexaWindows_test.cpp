/*
 * Tests the script object of Windows utilities through calls by member name, as a page makes them.
 * Each test gets a fresh object from the factory, with RecordingUi installed as the user-interface
 * services, so dialog answers can be queued and the requests checked afterwards. The logon tests
 * need root and real accounts, and the last test needs the built vexa program; each is skipped
 * when its need is not met.
 */
#include "services/windows/vexaWindows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "base/settings.h"
#include "base/testing/test_files.h"
#include "base/work_folders.h"
#include "frame/object_factory.h"
#include "services/script_test_support.h"
#include "services/windows/logon_check.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

// Headless services that keep the whole requests the dialogs were opened with.
class RecordingUi : public HeadlessUiServices {
 public:
  // The request is stored before the base class answers, so a test can check the filter, caption
  // and save flag even when the dialog was cancelled.
  std::optional<std::string> FileDialog(const FileDialogRequest& r) override {
    files.push_back(r);
    return HeadlessUiServices::FileDialog(r);
  }
  std::optional<std::string> FolderDialog(const FolderDialogRequest& r) override {
    folders.push_back(r);
    return HeadlessUiServices::FolderDialog(r);
  }
  std::vector<FileDialogRequest> files;
  std::vector<FolderDialogRequest> folders;
};

// SetUp runs in a fixed order: isolation, then the services, then registration, then creation. The
// services are installed before the object exists.
class WindowsObject : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::IsolateThisTest();
    SetUiServices(&ui);
    RegisterWindowsAutomationClasses();
    // The object is created through the factory by its registered name. If no object comes back,
    // the assertion ends the test before W() could dereference an empty Variant.
    object = CreateAutomationObject("VexaWindows");
    ASSERT_EQ(object.Type(), VarType::Object);
  }
  // The object is released while the recording services are still installed, so a progress dialog
  // it still holds closes through them. The fake progress clock is removed last.
  void TearDown() override {
    object = Variant();
    SetUiServices(nullptr);
    SetProgressClock(nullptr, nullptr);
  }
  // This is valid only while `object` holds an object: after SetUp, and before TearDown or a test
  // resets it.
  AutomationObject& W() { return *object.AsObject(); }
  Variant Call(const char* name, std::vector<Variant> args = {}) { return Invoke(W(), name, std::move(args)); }

  RecordingUi ui;
  Variant object;
};

// The zero-filled buffer and the size minus one keep the host name terminated, even if it is
// truncated.
TEST_F(WindowsObject, NamesOfUserAndComputer) {
  EXPECT_EQ(Call("userName").AsString(), CurrentUserName());
  EXPECT_FALSE(CurrentUserName().empty());
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(Call("computerName").AsString(), host);
}

// When a file dialog is cancelled, it gives back the name it was opened with. The folder dialog
// gives "" instead. The arguments are name, filter, default extension and caption, and
// saveFileDialog alone sets the save flag.
TEST_F(WindowsObject, DialogsAnswerTheChoiceOrTheirCancelResult) {
  struct Case {
    const char* member;
    std::optional<std::string> answer;
    const char* expected;
  };
  const Case cases[] = {
      {"openFileDialog", std::nullopt, "/data/f1.xml"},  // cancelled: the given name, not ""
      {"openFileDialog", "/data/other.xml", "/data/other.xml"},
      {"saveFileDialog", std::nullopt, "/data/f1.xml"},
      {"saveFileDialog", "/out/new.xml", "/out/new.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " -> " + c.answer.value_or("(cancel)"));
    // The answer is queued before the call, so the headless dialog returns it. std::nullopt stands
    // for cancel.
    ui.QueueDialogAnswer(c.answer);
    EXPECT_EQ(Call(c.member, {"/data/f1.xml", "Данные|*.xml|Все|*.*", "xml", "Выбор"}).AsString(),
              c.expected);
    const FileDialogRequest& r = ui.files.back();
    EXPECT_EQ(r.filter, "Данные|*.xml|Все|*.*");
    EXPECT_EQ(r.defaultExt, "xml");
    EXPECT_EQ(r.caption, "Выбор");
    EXPECT_EQ(r.save, std::string(c.member) == "saveFileDialog");
  }

  // Nothing is queued here, so the dialog is cancelled. With one argument, canCreate defaults to
  // true; the call below turns it off explicitly.
  EXPECT_EQ(Call("selectFolderDialog", {"/data"}).AsString(), "");  // cancelled
  EXPECT_TRUE(ui.folders.back().canCreate);
  ui.QueueDialogAnswer("/data/reports");
  EXPECT_EQ(Call("selectFolderDialog", {"/data", false, "Папка"}).AsString(), "/data/reports");
  EXPECT_FALSE(ui.folders.back().canCreate);
  EXPECT_EQ(ui.folders.back().folder, "/data");
  EXPECT_EQ(ui.folders.back().caption, "Папка");
}

// Log entries of kind "open" carry the target in `text` and the parameters in `caption`. The empty
// name leaves no entry, so only two opens are expected.
TEST_F(WindowsObject, ShowFileAndFolderOpenWithTheirPrograms) {
  Call("showFile", {"/data/report.pdf", "--page 2"});
  Call("showFile", {""});  // nothing to open
  Call("showFolder", {"/data"});
  std::vector<std::string> opened;
  for (const auto& r : ui.Log())
    if (r.kind == "open") opened.push_back(r.text + "|" + r.caption);
  EXPECT_EQ(opened, (std::vector<std::string>{"/data/report.pdf|--page 2", "/data|"}));
}

// "onlymachine" exists only in machine scope. "both" has a user key that lacks Server, so the
// machine's Server value stays unseen there.
TEST_F(WindowsObject, SettingsReadTheUserFirstAndWriteTheMachineFirst) {
  TSettingsStore& store = TSettingsStore::Default();
  const std::string root(kReportsSettingsKey);
  ASSERT_TRUE(store.Write(SettingsScope::Machine, root + "onlymachine", "Server", "srv1"));
  ASSERT_TRUE(store.Write(SettingsScope::Machine, root + "both", "Server", "machine-srv"));
  ASSERT_TRUE(store.Write(SettingsScope::User, root + "both", "Other", "x"));

  EXPECT_EQ(Call("regGetValue", {"onlymachine", "Server", "def"}).AsString(), "srv1");
  // The user's key exists: only it is read, so the machine's value is not seen.
  EXPECT_EQ(Call("regGetValue", {"both", "Server", "def"}).AsString(), "def");
  // With no default argument, a missing value reads as "".
  EXPECT_EQ(Call("regGetValue", {"missing", "Server"}).AsString(), "");

  // Writes go to the machine scope. The read below uses "/" and different letter case, and still
  // finds the value.
  Call("regSetValue", {"forms\\f1", "Path", "/data/f1"});
  EXPECT_EQ(store.Read(SettingsScope::Machine, root + "forms\\f1", "Path"), "/data/f1");
  EXPECT_EQ(Call("regGetValue", {"forms/F1", "path"}).AsString(), "/data/f1");
  Call("regSetValue", {"forms\\f1", "Path"});  // an empty value removes it
  EXPECT_FALSE(store.Read(SettingsScope::Machine, root + "forms\\f1", "Path").has_value());
  EXPECT_EQ(Call("regGetValue", {"forms\\f1", "Path", "gone"}).AsString(), "gone");
}

// The fake clock starts at 1000 ms, and each sleep advances it. The final 10/10 call comes 1000 ms
// after the dialog opened, so closing sleeps only for the rest of the minimum display time:
// kProgressMinimumDisplayMs - 1000.
TEST_F(WindowsObject, ProgressShowsClosesAfterTheMinimumAndReportsAbort) {
  uint64_t now = 1000, slept = 0;
  SetProgressClock([&] { return now; }, [&](uint64_t ms) { slept += ms; now += ms; });
  EXPECT_TRUE(Call("showProgress", {"Копирование", 0, 10}).AsBool());
  EXPECT_TRUE(Call("showProgress", {"Копирование", 4, 10}).AsBool());
  EXPECT_EQ(ui.OpenProgressDialogs(), 1);
  // Each progress log entry reads caption|text|position/maximum.
  EXPECT_EQ(ui.ProgressLog().back(), "Ход выполнения|Копирование|4/10");
  now += 1000;
  EXPECT_TRUE(Call("showProgress", {"Копирование", 10, 10}).AsBool());
  EXPECT_EQ(ui.OpenProgressDialogs(), 0);
  EXPECT_EQ(slept, kProgressMinimumDisplayMs - 1000);

  // Cancel pressed and the abort confirmed: false, the dialog gone.
  ui.CancelProgressAfter(1);
  // The cancel comes after one update, and the queued Yes confirms the abort. The second call
  // therefore returns false and closes the dialog.
  ui.QueueMessageAnswer(MsgResult::Yes);
  EXPECT_TRUE(Call("showProgress", {"Шаг", 0, 5}).AsBool());
  EXPECT_FALSE(Call("showProgress", {"Шаг", 1, 5}).AsBool());
  EXPECT_EQ(ui.OpenProgressDialogs(), 0);
  EXPECT_EQ(ui.Log().back().text, "Прервать операцию?");

  // A dialog still open goes with its object.
  ui.CancelProgressAfter(-1);
  // Cancelling is turned off with -1, so this dialog stays open until the object that owns it is
  // released.
  Call("showProgress", {"Шаг", 0, 5});
  EXPECT_EQ(ui.OpenProgressDialogs(), 1);
  object = Variant();
  EXPECT_EQ(ui.OpenProgressDialogs(), 0);
}

// With no argument, getTempFolder returns the local application-data folder. That path ends with a
// separator, which is why root + "vexaTmp" is the subfolder's path.
TEST_F(WindowsObject, TempFoldersAndNames) {
  std::string root = Call("getTempFolder").AsString();
  EXPECT_EQ(root, LocalAppDataFolder());
  std::string folder = Call("getTempFolder", {"vexaTmp"}).AsString();
  EXPECT_EQ(folder, root + "vexaTmp");
  EXPECT_TRUE(DirectoryExists(folder));

  // Two names in the same millisecond still differ; neither is created.
  std::string a = Call("getTempFileName", {"vexaTmp"}).AsString();
  // Both names fall in the same fake-free millisecond, yet they must differ. They lie directly in
  // the subfolder, and neither file is created.
  std::string b = Call("getTempFileName", {"vexaTmp"}).AsString();
  EXPECT_NE(a, b);
  EXPECT_EQ(ExtractFilePath(a), folder + "/");
  EXPECT_FALSE(FileExists(a));

  // A page cannot step out of the data folder, and nothing is made out there.
  const std::string outside = ExtractFilePath(root.substr(0, root.size() - 1)) + "escaped";
  // Any ".." element is refused with either separator. That includes "a/../b", which would stay
  // inside; the error text names the subfolder and the root.
  for (const char* subfolder : {"..", "../escaped", "vexaTmp/../../escaped", "vexaTmp\\..\\..\\escaped",
                                "a/../b"}) {
    for (const char* member : {"getTempFolder", "getTempFileName"}) {
      SCOPED_TRACE(std::string(member) + " '" + subfolder + "'");
      EXPECT_EQ(testing::CallError(W(), member, {subfolder}),
                "Временная папка " + std::string(subfolder) + " выходит за пределы папки " + root);
    }
  }
  // Neither the outside sibling nor root + "b" exists, so the refusal comes before anything is
  // created.
  EXPECT_FALSE(DirectoryExists(outside));
  EXPECT_FALSE(DirectoryExists(root + "b"));
  // "." elements are accepted, and the path is returned exactly as given.
  EXPECT_EQ(Call("getTempFolder", {"./sub/./"}).AsString(), root + "./sub/./");
}

// The data folder holds a file to keep, a non-empty folder and an empty one. A separate folder
// outside it holds a file that must survive.
TEST_F(WindowsObject, DeleteTempFolderKeepsToItsOwnFolders) {
  const std::string root = LocalAppDataFolder();
  testing::WriteFile(root + "keep.txt", "user data");
  testing::WriteFile(root + "full/sub/a.txt", "a");
  MakeDirs(root + "empty");
  std::string outside = testing::FreshFolder("outside-data");
  testing::WriteFile(outside + "/precious.txt", "x");

  struct Case {
    std::string subfolder;
    bool force;
    bool removed;
    std::string stillThere;  // a file or folder that must survive
  };
  // The order matters. "full" is first tried without force and fails; the last case removes it by
  // force. "" and "./" name the data folder itself.
  const Case cases[] = {
      {"full", false, false, root + "full/sub/a.txt"},  // not empty, not forced
      {"empty", false, true, root + "keep.txt"},
      {"never-made", false, true, root + "keep.txt"},  // made on the way, then removed
      {"", true, false, root + "keep.txt"},            // the data folder itself: never
      {"./", true, false, root + "keep.txt"},
      {"../" + ExtractFileName(outside), true, false, outside + "/precious.txt"},
      {"full/../..", true, false, root + "keep.txt"},
      {"full", true, true, root + "keep.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.subfolder + "' force=" + std::to_string(c.force));
    EXPECT_EQ(Call("deleteTempFolder", {c.subfolder, c.force}).AsBool(), c.removed);
    // After every case, the named survivor is still there as a file or a folder.
    EXPECT_TRUE(FileExists(c.stillThere) || DirectoryExists(c.stillThere));
    if (c.removed) {
      EXPECT_FALSE(DirectoryExists(root + c.subfolder));
    }
  }
}

// The logon check needs accounts and PAM files, which only root can make.
class Logon : public WindowsObject {
 protected:
  // The skip comes before the base SetUp, so a skipped test creates no object and installs no
  // services.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "creating a test account and a PAM service needs root";
    WindowsObject::SetUp();
  }
  // The result is std::system's status; the checks below take 0 to mean the command succeeded.
  static int Run(const std::string& command) { return std::system(command.c_str()); }
};

TEST_F(Logon, RealAccountsThroughTheConfiguredService) {
  const std::string user = "vexapamtest";
  // A leftover account from an earlier run is removed first, with its output discarded. The
  // account is then made without a home and with a nologin shell.
  Run("userdel " + user + " >/dev/null 2>&1");
  ASSERT_EQ(Run("useradd -M -s /usr/sbin/nologin " + user), 0);
  ASSERT_EQ(Run("echo '" + user + ":Верный-пароль1' | chpasswd"), 0);
  // With no setting, the "login" service is used. A wrong password, an empty password, an unknown
  // user and an empty name are all refused.
  EXPECT_EQ(LogonServiceName(), "login");
  struct Case {
    std::string name, password;
    bool verified;
  };
  const Case cases[] = {
      {user, "Верный-пароль1", true},
      {user, "неверный", false},
      {user, "", false},
      {"vexa-no-such-user", "Верный-пароль1", false},
      {"", "Верный-пароль1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.password);
    EXPECT_EQ(Call("verifyUser", {c.name, c.password}).AsBool(), c.verified);
  }
  Run("userdel " + user + " >/dev/null 2>&1");

  // A service that lets everybody in: the setting chooses it, and an empty
  // name is still refused without asking it.
  const std::string service = "vexa-test-permit";
  // The pam_permit service accepts any name. Writing its name under the browser's Logon key makes
  // LogonServiceName choose it.
  testing::WriteFile("/etc/pam.d/" + service, "auth required pam_permit.so\naccount required pam_permit.so\n");
  TSettingsStore::Default().Write(SettingsScope::Machine, std::string(kBrowserSettingsKey) + "Logon",
                                  "PamService", service);
  EXPECT_EQ(LogonServiceName(), service);
  EXPECT_TRUE(Call("verifyUser", {"anybody", "anything"}).AsBool());
  EXPECT_FALSE(Call("verifyUser", {"", "anything"}).AsBool());
  EXPECT_FALSE(Call("verifyUser", {"", ""}).AsBool());
  // A script's settings cannot choose the service.
  Call("regSetValue", {"..\\..\\VexaBrowser\\Logon", "PamService", "other"});
  EXPECT_EQ(LogonServiceName(), service);
  ::unlink(("/etc/pam.d/" + service).c_str());
}

TEST(WindowsScript, APageAsksAndIsAnswered) {
  // The program runs a test page with command-line answers. Its output must match the stored file,
  // and stderr must show the confirmation question answered yes.
  if (testing::VexaProgram().empty()) GTEST_SKIP() << "the vexa program is not built";
  const std::string data = vexa::testing::TestDataDir() + "/services/";
  auto run = testing::RunVexaScript({"--select=/data/other.xml", "--cancel-progress-after=2", "--answer=yes",
                                     data + "windows_page.js"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, testing::ReadFile(data + "windows_page.out")) << run.err;
  EXPECT_NE(run.err.find("Прервать операцию? -> yes"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vexa
