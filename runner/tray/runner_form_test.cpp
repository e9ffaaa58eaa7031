// The runner's window in one process: splash, second copy, tray menu, exit
// question, reports to the user; the child is the real test child.
#include "runner/tray/runner_form.h"

#include "base/fs_util.h"
#include "base/testing/test_files.h"
#include "runner/runner_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>
#include "base/testing/test_locations.h"

namespace vexa::runner {
namespace {

using namespace vexa::runner::testing;

// A folder with runner.cfg as the current folder (the runner reads its
// configuration and starts its child there), and a recording environment.
struct RunnerFixture {
  std::string folder;
  // These record everything the environment's callbacks received, in order: targets opened,
  // reports shown and exit questions asked.
  QStringList opened, reports, questions;
  // This is the reply confirm_exit gives, and tests flip it between two Exit commands.
  bool answer = false;
  // Counts Closed signals. Tests read it right after a synchronous trigger or wait for it to
  // change.
  int closed = 0;

  RunnerFixture(const std::string& name, std::vector<std::string> cfg) {
    // The fixture's protector and Protect1 lines go after the test's own lines. A test that names
    // a protector earlier sees that one used, as the missing-program report expects. Protect1
    // gives each test its own instance name, which also appears in the window title.
    cfg.push_back(std::string("protector=") + vexa::testing::Location("RUNNER_TEST_CHILD"));
    cfg.push_back("Protect1=" + name);
    folder = ChildFolder("tray_" + name, cfg);
    // The process's current folder changes for every fixture and is not restored, so each test
    // relies on the folder its own fixture just made.
    EXPECT_EQ(::chdir(folder.c_str()), 0);
  }
  TRunnerEnvironment Env() {
    TRunnerEnvironment env;
    // The marker files are looked for beside this path, which is why runner.stop and
    // runner.restart are written into the fixture folder.
    env.exe_path = QString::fromStdString(folder + "/runner");
    env.open_target = [this](const QString& t) { opened << t; };
    env.confirm_exit = [this](const QString& t) {
      questions << t;
      return answer;
    };
    env.report = [this](const QString& t) { reports << t; };
    return env;
  }
  std::unique_ptr<TvexaRunnerForm> Form() {
    // The configuration is read relative to the current folder set in the constructor.
    auto form = std::make_unique<TvexaRunnerForm>(TRunnerConfig::Load(vexa::runner::kConfigFileName), Env());
    QObject::connect(form.get(), &TvexaRunnerForm::Closed, [this] { ++closed; });
    return form;
  }
};

TEST(RunnerForm, FirstCopyShowsTheSplashStartsTheChildThenOpensAutoAndHides) {
  RunnerFixture f("first", {"caption=Сервер отчетности", "infoStarting=Сервер запускается.\\nПодождите...",
                            "StartDelay=300", "auto=http://localhost:8080/start", "childMode=obey"});
  // A stop marker left over from an earlier run must be gone once ShowStep returns, so it cannot
  // end the new run.
  vexa::testing::WriteFile(f.folder + "/runner.stop", "left from the last run");
  auto form = f.Form();
  EXPECT_EQ(form->TitleText(), "Сервер отчетности");
  QElapsedTimer since_show;
  since_show.start();
  form->ShowStep();
  EXPECT_FALSE(form->SecondInstance());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Runner_first");
  EXPECT_EQ(form->NoticeText(), "Сервер запускается.\nПодождите...");
  EXPECT_EQ(form->TrayIcon()->toolTip(), "Сервер отчетности");
  EXPECT_FALSE(vexa::FileExists(f.folder + "/runner.stop"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountLog(f.folder, "start") == 1; }, 5000));
  // The child has started, but the auto target, due 300 ms after the show, is not opened yet.
  EXPECT_TRUE(f.opened.isEmpty());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.opened.isEmpty(); }, 3000));
  // This leaves a 10 ms margin below the 300 ms StartDelay.
  EXPECT_GE(since_show.elapsed(), 290);
  EXPECT_EQ(f.opened, QStringList{"http://localhost:8080/start"});
  // After the auto step the splash is hidden but the runner stays in the tray, so Closed has not
  // fired.
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(f.closed, 0);
  EXPECT_TRUE(f.reports.isEmpty()) << f.reports.join("\n").toStdString();
  // The auto step runs once: four checks of the child after it (at least
  // 600 ms, twice its 300 ms delay), it has not run again.
  QSignalSpy checks(form.get(), &TvexaRunnerForm::ChildChecked);
  ASSERT_TRUE(QTest::qWaitFor([&] { return checks.count() >= 4; }, 5000));
  EXPECT_EQ(f.opened.size(), 1);
}

TEST(RunnerForm, SecondCopyOnlyShowsTheNoticeOpensAutoAfterTheNavigateDelayAndCloses) {
  RunnerFixture f("second", {"infoRunning=Сервер уже работает.\\nОткрываю страницу", "NavigateDelay=250",
                             "StartDelay=5000", "auto=http://localhost:8080/start", "childMode=obey"});
  // Holding the lock for the same instance name inside this process makes the form see itself as a
  // second copy.
  TInstanceLock first_copy("second");
  ASSERT_TRUE(first_copy.Acquire());
  vexa::testing::WriteFile(f.folder + "/runner.restart", "");
  auto form = f.Form();
  QElapsedTimer since_show;
  since_show.start();
  form->ShowStep();
  EXPECT_TRUE(form->SecondInstance());
  EXPECT_EQ(form->NoticeText(), "Сервер уже работает.\nОткрываю страницу");
  EXPECT_FALSE(form->TrayIcon()->isVisible());
  // The second copy closes on its own after NavigateDelay. The 2000 ms bound shows the 5000 ms
  // StartDelay played no part.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.closed == 1; }, 3000));
  EXPECT_GE(since_show.elapsed(), 240);
  EXPECT_LT(since_show.elapsed(), 2000);
  EXPECT_EQ(f.opened, QStringList{"http://localhost:8080/start"});
  // A second copy neither supervises nor starts a child, and it leaves the first copy's marker
  // alone.
  EXPECT_FALSE(form->Controller().Supervising());
  EXPECT_EQ(CountLog(f.folder, "start"), 0);
  // The first copy's marker is not the second copy's to delete.
  EXPECT_TRUE(vexa::FileExists(f.folder + "/runner.restart"));
}

TEST(RunnerForm, TheTrayMenuAndClick) {
  struct Case {
    const char* settings;
    bool configure_visible;
  };
  // Each case uses its own instance name, so the folders and locks of the two runs never meet.
  for (const Case& c : {Case{"settings=http://localhost:8080/settings", true}, Case{"settings=", false}}) {
    SCOPED_TRACE(c.settings);
    RunnerFixture f(c.configure_visible ? "menu" : "menu_nosettings",
                    {c.settings, "main=http://localhost:8080/", "StartDelay=60000", "childMode=obey"});
    auto form = f.Form();
    QStringList texts;
    for (QAction* a : form->TrayMenu()->actions()) texts << (a->isSeparator() ? "-" : a->text());
    // Separators are recorded as "-" so the whole menu layout compares as one list.
    EXPECT_EQ(texts, (QStringList{"Настроить", "-", "Запустить", "Остановить", "-", "Выход"}));
    EXPECT_EQ(form->TrayMenu()->defaultAction(), form->ConfigureAction());
    // An empty settings target hides Настроить, although it stays the default action.
    EXPECT_EQ(form->ConfigureAction()->isVisible(), c.configure_visible);
    EXPECT_FALSE(form->StopAction()->isEnabled());
    // Before ShowStep a tray click opens the main target. Настроить opens the settings target, and
    // opens nothing when none is set.
    form->TrayClicked();
    form->ConfigureAction()->trigger();
    QStringList expected{"http://localhost:8080/"};
    if (c.configure_visible) expected << "http://localhost:8080/settings";
    EXPECT_EQ(f.opened, expected);

    form->ShowStep();
    // Stop is enabled only once the child runs, and Start is then disabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StopAction()->isEnabled(); }, 3000));
    EXPECT_FALSE(form->StartAction()->isEnabled());
    form->StopAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StartAction()->isEnabled(); }, 5000));
    EXPECT_FALSE(form->StopAction()->isEnabled());
    // Stopping makes the child log one quit; Start then launches a second child.
    EXPECT_EQ(CountLog(f.folder, "quit"), 1);
    form->StartAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountLog(f.folder, "start") == 2; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->StopAction()->isEnabled(); }, 3000));
  }
}

TEST(RunnerForm, ExitWhileTheChildRunsAsksAndCancelChangesNothing) {
  // A 60000 ms StartDelay keeps the delayed step out of the test's time.
  RunnerFixture f("exit", {"StartDelay=60000", "childMode=obey"});
  auto form = f.Form();
  form->ShowStep();
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountLog(f.folder, "start") == 1; }, 5000));
  const pid_t child = LastStartedPid(f.folder);
  const bool tray_shown = form->TrayIcon()->isVisible();

  f.answer = false;
  // The spy is made before the trigger, so only checks after the cancelled exit are counted.
  QSignalSpy checks(form.get(), &TvexaRunnerForm::ChildChecked);
  form->ExitAction()->trigger();
  // The question is asked because a child is being supervised.
  EXPECT_EQ(f.questions, QStringList{"Сервер активен. При выходе он будет остановлен. Продолжить?"});
  // The next checks of the child find it still supervised: nothing closes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return checks.count() >= 2; }, 5000));
  EXPECT_EQ(f.closed, 0);
  EXPECT_TRUE(form->Controller().Supervising());
  EXPECT_TRUE(ProcessAlive(child));
  EXPECT_EQ(form->TrayIcon()->isVisible(), tray_shown);
  EXPECT_EQ(CountLog(f.folder, "line"), 0);

  f.answer = true;
  form->ExitAction()->trigger();
  // On OK the tray icon is hidden during the trigger itself; the child then quits and is gone once
  // Closed arrives.
  EXPECT_FALSE(form->TrayIcon()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.closed == 1; }, 5000));
  EXPECT_EQ(CountLog(f.folder, "quit"), 1);
  EXPECT_FALSE(ProcessAlive(child));
}

TEST(RunnerForm, ExitWithoutAChildClosesWithoutAsking) {
  RunnerFixture f("exit_idle", {"StartDelay=60000", "childMode=obey"});
  auto form = f.Form();
  form->ExitAction()->trigger();
  // With no child running, Exit asks nothing and Closed fires during the trigger itself, with no
  // wait.
  EXPECT_TRUE(f.questions.isEmpty());
  EXPECT_EQ(f.closed, 1);
}

TEST(RunnerForm, AServerProgramThatCannotRunIsToldAsSuch) {
  // ./runner.cfg exists in the folder but is not an executable program, so the start fails with
  // that reason.
  RunnerFixture f("not_runnable", {"protector=./runner.cfg"});
  auto form = f.Form();
  form->ShowStep();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.reports.isEmpty(); }, 3000));
  EXPECT_EQ(f.reports, QStringList{"Сервер не запущен: Файл ./runner.cfg не является исполняемой программой: "
                                   "программа сервера не запускается"});
}

TEST(RunnerForm, AMissingProgramAndAMalformedFileAreToldToTheUser) {
  // Several faults are set at once: a protector that does not exist, a non-numeric StartDelay, a
  // missing icon, and a line without "=". That line is the fifth given and is expected to be
  // reported as строка 5.
  RunnerFixture f("missing", {"protector=./no-such-protector", "infoStarting=Запуск", "StartDelay=abc",
                              "icon=missing.png", "a line without an equals sign"});
  auto form = f.Form();
  form->ShowStep();
  const QString notice = form->NoticeText();
  // Configuration problems are appended to the starting notice after a blank line, not sent
  // through env.report.
  EXPECT_TRUE(notice.startsWith("Запуск\n\n")) << notice.toStdString();
  EXPECT_TRUE(notice.contains("StartDelay=\"abc\"")) << notice.toStdString();
  EXPECT_TRUE(notice.contains("строка 5")) << notice.toStdString();
  EXPECT_TRUE(notice.contains("значок missing.png")) << notice.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.reports.isEmpty(); }, 3000));
  EXPECT_EQ(f.reports, QStringList{"Сервер не запущен: Не найдена программа сервера ./no-such-protector"});
  // A failed start leaves the menu as it is with no child: Start enabled, Stop disabled.
  EXPECT_TRUE(form->StartAction()->isEnabled());
  EXPECT_FALSE(form->StopAction()->isEnabled());
  // No retries: the checks of the child after the report do not repeat it.
  QSignalSpy checks(form.get(), &TvexaRunnerForm::ChildChecked);
  ASSERT_TRUE(QTest::qWaitFor([&] { return checks.count() >= 4; }, 5000));
  EXPECT_EQ(f.reports.size(), 1);
  form->StartAction()->trigger();
  // A manual Start tries again at once and reports again during the trigger.
  EXPECT_EQ(f.reports.size(), 2);
}

// The splash and the menu as a person sees them; the pictures are kept in
// the test's folder for a look.
TEST(RunnerForm, SplashAndMenuPictures) {
  RunnerFixture f("pictures", {"caption=Сервер отчетности", "settings=http://localhost:8080/settings",
                               "infoStarting=Сервер запускается.\\nПодождите несколько секунд...",
                               "StartDelay=60000", "childMode=obey"});
  auto form = f.Form();
  form->ShowStep();
  const QImage splash = form->grab().toImage();
  // The splash has a fixed 444×275 size.
  EXPECT_EQ(splash.size(), QSize(444, 275));
  EXPECT_TRUE(splash.save(QString::fromStdString(f.folder + "/splash.png")));
  // The title sits at the bottom left, the notice above it.
  const QRect title = form->findChildren<QLabel*>()[1]->geometry();
  EXPECT_LT(title.left(), 40);
  EXPECT_GT(title.top(), 200);
  EXPECT_LE(title.bottom(), 275);
  // The menu is grabbed only after the child runs, so the picture shows the running state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->StopAction()->isEnabled(); }, 3000));
  QMenu* menu = form->TrayMenu();
  menu->adjustSize();
  const QImage picture = menu->grab().toImage();
  // A height above four text lines means the entries were drawn, not an empty popup.
  EXPECT_GT(picture.height(), 4 * menu->fontMetrics().height());
  EXPECT_TRUE(picture.save(QString::fromStdString(f.folder + "/menu.png")));
}

}  // namespace
}  // namespace vexa::runner
