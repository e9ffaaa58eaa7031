// Choosing a certificate through the host process, as a page asks for it:
// a store of two certificates made by the openssl program, and a chooser
// program that the settings name in place of the real one, a script that
// records what it was given and answers as each test wants. The real
// chooser, found beside the module, is started too, and ends with its host.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/settings.h"
#include "base/testing/test_files.h"
#include "base/testing/test_locations.h"
#include "cryptobridge/host/run_proxy_for_test.h"
#include "cryptobridge/server/crypto_test_support.h"
#include "base/testing/wait_until.h"

// The current environment, passed whole to posix_spawn so the host sees the variables that the
// ScopedEnv members set.
extern char** environ;

namespace vexa::crypto {
namespace {

using testing::ScopedEnv;

// The settings key under which the host looks for the CertChooser value.
constexpr std::string_view kChooserKey = "Software\\Tarmilon\\VexaCrypt";

class SelectCertificate : public ::testing::Test {
 protected:
  // Runs once for the suite, before any fixture is built, so dir_ is already set when the
  // ScopedEnv members below read it. The process id in the folder name keeps parallel runs from
  // sharing a store.
  static void SetUpTestSuite() {
    dir_ = vexa::testing::FreshFolder("select_certificate_" + std::to_string(getpid()));
    const std::string d = dir_ + "/";
    testing::MakeTestCa(dir_, "/CN=Тестовый УЦ");
    // These extension files decide the usage text each offer carries: Ivanov gets email protection
    // with digital signature, and Petrov adds client authentication and non-repudiation.
    vexa::testing::WriteFile(d + "mail.cnf", "keyUsage=digitalSignature\nextendedKeyUsage=emailProtection\n");
    vexa::testing::WriteFile(d + "client.cnf", "keyUsage=digitalSignature,nonRepudiation\n"
                                               "extendedKeyUsage=emailProtection,clientAuth\n");
    // Files in the other order than the names: the chooser lists by name.
    ivanov_ = testing::IssueIntoStore(dir_, "b_ivanov", "/CN=Иванов Иван/O=Тест", d + "mail.cnf", d + "store", "pw");
    // IssueIntoStore gives the thumbprint that the answers below are compared with.
    petrov_ = testing::IssueIntoStore(dir_, "a_petrov", "/CN=Петров Пётр/O=Тест", d + "client.cnf", d + "store", "pw");
    testing::WritePasswordFile(d + "password", "pw");
    // The host finds the store folder and its password file through these two user settings.
    Settings().Write(SettingsScope::User, "Software\\Tarmilon\\VexaCrypt\\Store", "Folder", d + "store");
    Settings().Write(SettingsScope::User, "Software\\Tarmilon\\VexaCrypt\\Store", "PasswordFile", d + "password");
  }

  // The host reads the settings of this folder (its environment says so).
  static TSettingsStore Settings() {
    return TSettingsStore(dir_ + "/user-config/settings.ini", dir_ + "/machine-config/settings.ini");
  }

  // The chooser script answering with the shell commands `answer`, which
  // find the request line in $line; it records its arguments and input.
  void UseChooser(const std::string& answer) {
    // The script writes the argument count and then each argument, one per line, to args, and the
    // first line of its input to input. Whatever the answer commands print is what the host reads
    // as the choice.
    const std::string script = Path("chooser.sh");
    vexa::testing::WriteFile(script, "#!/bin/sh\n"
                                     "printf '%s\\n' \"$#\" \"$@\" > '" + Path("args") + "'\n"
                                     "IFS= read -r line\n"
                                     "printf '%s\\n' \"$line\" > '" + Path("input") + "'\n" +
                                         answer + "\n");
    // The script is made executable because the host starts it as a program.
    chmod(script.c_str(), 0755);
    Settings().Write(SettingsScope::User, kChooserKey, "CertChooser", script);
    // Old records are removed so each check reads only this run's record, and a chooser that never
    // started leaves no args file.
    std::remove(Path("input").c_str());
    std::remove(Path("args").c_str());
  }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // The host binary under test, found in the build's CRYPTO_BIN_DIR.
  static std::string Proxy() { return vexa::testing::Location("CRYPTO_BIN_DIR") + "/vexaCrypt_proxy"; }

  static testing::ProxyRun Ask(const std::string& fields = "") {
    // fields is spliced in right after the method, so it must begin with a comma, and "" sends the
    // bare request.
    return testing::RunProxy(Proxy(), testing::Frame(R"({"object":"signer","method":"selectCertificate")" + fields +
                                                     "}"));
  }

  static inline std::string dir_, ivanov_, petrov_;
  // These point the host at this suite's settings folders while each test runs.
  ScopedEnv userConfig_{"VEXA_USER_CONFIG_DIR", dir_ + "/user-config"};
  ScopedEnv machineConfig_{"VEXA_MACHINE_CONFIG_DIR", dir_ + "/machine-config"};
  // A display is set and Wayland is unset so the host takes a window as showable, though the
  // script uses neither.
  ScopedEnv display_{"DISPLAY", ":77"};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
};

// Picks the offered certificate of that number (1 first).
std::string PickOffer(int n) {
  // grep -o takes every thumbprint field of the request line, sed keeps the n-th, and cut keeps
  // the fourth field between double quotes. Split at quotes, such a field gives an empty text,
  // thumbprint, a colon, and then the value.
  return "printf '%s\\n' \"$line\" | grep -o '\"thumbprint\":\"[0-9A-F]*\"' | sed -n " + std::to_string(n) +
         "p | cut -d'\"' -f4";
}

// The host's success answer, with text in its res field; an empty text means no choice was made.
std::string Reply(const std::string& text) { return R"({"res":")" + text + "\"}"; }

// What the chooser is told of a certificate of the store.
std::string Offer(const std::string& dir, const std::string& name, const std::string& thumb,
                  const std::string& subjectName, const std::string& subject, const std::string& usage) {
  // Asks openssl for the certificate's validity bounds in ISO 8601 form, which the host must pass
  // on as dates.
  std::string dates = testing::Tool({"openssl", "x509", "-in", dir + "/" + name + ".pem", "-noout", "-startdate",
                                     "-enddate", "-dateopt", "iso_8601"});
  // "notBefore=2026-03-31 10:00:00Z\nnotAfter=..." as DD.MM.YYYY
  auto date = [&](const char* field) {
    // at points just past the field name, at the year. In "YYYY-MM-DD" the month sits at +5 and
    // the day at +8, reassembled as DD.MM.YYYY.
    size_t at = dates.find(field) + std::strlen(field);
    return dates.substr(at + 8, 2) + "." + dates.substr(at + 5, 2) + "." + dates.substr(at, 4);
  };
  // Key order and escaping must equal the host's output exactly, because the test compares whole
  // strings.
  return R"({"thumbprint":")" + thumb + R"(","subjectName":")" + subjectName + R"(","subject":")" + subject +
         R"(","issuerName":"Тестовый УЦ","issuer":"CN=Тестовый УЦ","validFrom":")" + date("notBefore=") +
         R"(","validTo":")" + date("notAfter=") + R"(","usage":")" + usage + "\"}";
}

TEST_F(SelectCertificate, TheSecondOfTwoCertificatesIsChosenInTheChooser) {
  // Picking the second offer must give Petrov, so the offers come as Ivanov and then Petrov, even
  // though Petrov's file name sorts first.
  UseChooser(PickOffer(2));
  // The text holds escaped quotes, which must reach the chooser escaped the same way.
  testing::ProxyRun run = Ask(R"(,"title":"Подпись отчёта","text":"Для формы \"1\" за март")");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::Unframe(run.out), Reply(petrov_));
  // No argument carries what the page sent; all of it is on the input, the
  // certificates by name.
  EXPECT_EQ(vexa::testing::ReadFile(Path("args")), "0\n");
  EXPECT_EQ(vexa::testing::ReadFile(Path("input")),
            R"({"title":"Подпись отчёта","text":"Для формы \"1\" за март","certificates":[)" +
                Offer(dir_, "b_ivanov", ivanov_, "Иванов Иван", "O=Тест,CN=Иванов Иван",
                      "Защищённая электронная почта; Цифровая подпись") +
                "," +
                Offer(dir_, "a_petrov", petrov_, "Петров Пётр", "O=Тест,CN=Петров Пётр",
                      "Защищённая электронная почта, Проверка подлинности клиента; Цифровая подпись, Неотрекаемость") +
                "]}\n");
}

TEST_F(SelectCertificate, KeyUsageIdsNarrowWhatIsOffered) {
  UseChooser(PickOffer(1));
  // This purpose matches Petrov's certificate only, as the answer shows, so it is the single offer
  // that PickOffer(1) takes.
  testing::ProxyRun run = Ask(R"(,"keyUsageIds":"1.3.6.1.5.5.7.3.2")");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::Unframe(run.out), Reply(petrov_));
  const std::string input = vexa::testing::ReadFile(Path("input"));
  EXPECT_EQ(input.find(ivanov_), std::string::npos);
  // The host's default title.
  EXPECT_EQ(input.rfind(R"({"title":"Выберите сертификат ключа ЭП","text":"",)", 0), 0u) << input;

  // No certificate in the store carries this purpose, so the host fails with exit code 1.
  testing::ProxyRun none = Ask(R"(,"keyUsageIds":"1.3.6.1.5.5.7.3.3")");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("В хранилище нет сертификатов с закрытым ключом для назначения 1.3.6.1.5.5.7.3.3"),
            std::string::npos)
      << none.err;
}

TEST_F(SelectCertificate, CancelledInTheChooserTheAnswerIsEmpty) {
  // A chooser that exits with 1 counts as a cancel, and the host still succeeds, with an empty
  // res.
  UseChooser("exit 1");
  testing::ProxyRun run = Ask();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::Unframe(run.out), Reply(""));
}

// The chooser's answer is not trusted: only an offered thumbprint passes.
TEST_F(SelectCertificate, AnAnswerThatIsNotAnOfferedThumbprintIsAnError) {
  const std::string foreign = "Программа выбора сертификата ответила не отпечатком одного из предложенных сертификатов";
  struct Case {
    std::string answer;
    std::string error;
  };
  // The cases, in order, are: a well-formed thumbprint never offered, an offered one in lower
  // case, an offered one followed by an extra line, and no output at all. Then come a failing exit
  // code and death by signal 9. Only exit 1 means cancel, so exit 3 is an error.
  const Case cases[] = {
      {"echo 0123456789ABCDEF0123456789ABCDEF01234567", foreign},
      {PickOffer(1) + " | tr A-F a-f", foreign},
      {PickOffer(1) + "; echo more", foreign},
      {"exit 0", foreign},
      {"exit 3", "завершилась с кодом 3"},
      {"kill -9 $$", "прервана сигналом 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    UseChooser(c.answer);
    testing::ProxyRun run = Ask();
    // Every case ends the host with code 1 and nothing on stdout, with the reason only on stderr.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  // A chooser path with no file behind it must be reported by name.
  Settings().Write(SettingsScope::User, kChooserKey, "CertChooser", Path("missing-chooser"));
  testing::ProxyRun missing = Ask();
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Не найдена программа выбора сертификата " + Path("missing-chooser")), std::string::npos)
      << missing.err;
}

TEST_F(SelectCertificate, TheChooserRunsOnlyWhereAWindowCanBeShown) {
  UseChooser(PickOffer(1));
  {
    // Today's answer without a display: the headless services cancel.
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    // With neither display variable set, the host answers empty without running the script, so no
    // args file appears.
    testing::ProxyRun run = Ask();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testing::Unframe(run.out), Reply(""));
    EXPECT_EQ(vexa::testing::ReadFileIfAny(Path("args")), "");
  }
  // Wayland alone is enough: the script runs, and the first offer, Ivanov, is returned.
  ScopedEnv noDisplay("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", "wayland-0");
  testing::ProxyRun run = Ask();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::Unframe(run.out), Reply(ivanov_));
}

// The process `parent` started from `program`, once there is one.
pid_t ChildRunning(pid_t parent, const std::string& program) {
  // Scans /proc once and gives 0 when no child of parent is running program, so the caller polls
  // it.
  DIR* proc = opendir("/proc");
  pid_t found = 0;
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    const std::string entry = e->d_name;
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + entry + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold spaces or ")", so fields are read after the last
    // ")": first the state, then the parent id.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    pid_t ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
    char exe[4096];
    // readlink does not end the text with a zero, so n bounds the comparison, and the path must
    // equal program exactly.
    ssize_t n = readlink(("/proc/" + entry + "/exe").c_str(), exe, sizeof exe - 1);
    if (n > 0 && std::string(exe, size_t(n)) == program) {
      found = std::stoi(entry);
      break;
    }
  }
  if (proc) closedir(proc);
  return found;
}

// A process whose stat file is gone has been reaped. A zombie, with state Z just after ") ", has
// exited but not been waited for, and counts as ended too.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(SelectCertificate, TheChooserBesideTheModuleIsShownAndEndsWithItsHost) {
  const std::string chooser = vexa::testing::Location("CRYPTO_BIN_DIR") + "/vexa-cert-chooser";
  // The test is skipped when the build did not produce the chooser.
  if (!FileExists(chooser)) GTEST_SKIP() << "this build has no Qt: no chooser beside the module";
  // Without a CertChooser setting, the host uses the chooser beside the module.
  Settings().DeleteValue(SettingsScope::User, kChooserKey, "CertChooser");
  // Lets the Qt chooser open its window without a display.
  ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The host reads requests from the pipe, and its copy of the write end is closed so only this
  // test holds it. Its answers go to /dev/null.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string proxy = Proxy();
  char* argv[] = {proxy.data(), nullptr};
  pid_t host = 0;
  ASSERT_EQ(posix_spawn(&host, proxy.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The read end is closed here so that it lives only in the host.
  close(in[0]);
  const std::string frame = testing::Frame(R"({"object":"signer","method":"selectCertificate"})");
  // The single request, framed as the host expects. The pipe stays open, so the host never sees
  // end of input.
  ASSERT_EQ(write(in[1], frame.data(), frame.size()), ssize_t(frame.size()));

  pid_t shown = 0;
  // Polls until the host has started the chooser, with 20000 as the limit given to WaitUntil.
  EXPECT_TRUE(vexa::testing::WaitUntil([&] { return (shown = ChildRunning(host, chooser)) != 0; }, 20000));
  // The browser ends the host: the chooser must not stay behind.
  kill(host, SIGKILL);
  waitpid(host, nullptr, 0);
  // The write end is closed only after the kill, so end of input cannot be what stopped the host.
  close(in[1]);
  if (shown) {
    // This runs only if the chooser was seen, and Ended also accepts a zombie.
    EXPECT_TRUE(vexa::testing::WaitUntil([&] { return Ended(shown); }, 20000));
  }
}

}  // namespace
}  // namespace vexa::crypto
