// The update checker against real files: the versions list, its window, the
// download on its worker thread, and the digest and confirmation before a
// downloaded program starts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "base/testing/test_files.h"
#include "base/ui_services.h"
#include "services/test_http_server.h"
#include "shell/RepVersions.h"
#include "shell/shell_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::WaitFor;

// Each test gets its own folder with a downloads subfolder, a checker pretending to be version
// 2.4, and headless user-interface services that log opens and message boxes and answer them from
// a queue.
class UpdateChecker : public ::testing::Test {
 protected:
  void SetUp() override {
    // Routes every Ui() call of the code under test to ui_, so nothing real is opened and
    // confirmations take the queued answers.
    SetUiServices(&ui_);
    // Tests of this binary run side by side in their own processes: each
    // has a folder of its own.
    dir_ = testing::FreshFolder(std::string("updates-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A fixed version and date make localver read "2.4 от 01.01.2026" whatever the test binary's
    // own version is.
    checker_.CurrentVersion = "2.4";
    checker_.CurrentDate = "01.01.2026";
    checker_.LocalFileName = "setup.exe";
    // With LocalFileName setup.exe, downloads land as downloads/setup_2_5.zip and similar.
    checker_.LocalFolder = QString::fromStdString(dir_ + "/downloads");
    std::filesystem::create_directories(dir_ + "/downloads");
  }
  void TearDown() override {
    // LastWindow is null when a test already deleted the window, and deleting null does nothing.
    delete checker_.LastWindow.data();
    SetUiServices(nullptr);
  }
  void List(const std::string& versions) {
    // The list is a local file, so checks need no network; each call overwrites it and repoints
    // URL.
    testing::WriteFile(dir_ + "/versions.xml", "<?xml version='1.0' encoding='utf-8'?><history>" + versions + "</history>");
    checker_.URL = QString::fromStdString(dir_ + "/versions.xml");
  }
  HeadlessUiServices ui_;
  std::string dir_;
  TRepVersions checker_{nullptr};
};

// 2.4.7 shares major and minor with 2.4, so only 2.5 counts as newer and is shown with its two
// features.
TEST_F(UpdateChecker, OnlyNewerMajorMinorVersionsAreShown) {
  List("<version id='2.4.7'><date>01.02.2026</date><features>мелочь</features></version>"
       "<version id='2.5'><date>01.03.2026</date><features>новое</features><features>ещё</features></version>");
  checker_.Check(false);
  TVerCheckForm* form = checker_.LastWindow;
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->UpdatePanel->isHidden());
  EXPECT_TRUE(form->LastVersionPanel->isHidden());
  ASSERT_EQ(form->Details->topLevelItemCount(), 1);
  EXPECT_EQ(form->Details->topLevelItem(0)->text(0), "2.5 от 01.03.2026");
  EXPECT_EQ(form->Details->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(form->remotever->text(), "2.5 от 01.03.2026");
  EXPECT_EQ(form->localver->text(), "2.4 от 01.01.2026");
  // A picture of the window for a look (build folder, screenshots/).
  QDir().mkpath(QString::fromStdString(vexa::testing::BinaryDir() + "/screenshots"));
  form->grab().save(QString::fromStdString(vexa::testing::BinaryDir() + "/screenshots/update-check.png"));
}

// A list holding only the current version is the up-to-date case; a missing list file is the
// unreachable one.
TEST_F(UpdateChecker, QuietAndUnreachableChecks) {
  List("<version id='2.4'><date>x</date></version>");
  // A quiet check without an update leaves the window deleted or at least never shown.
  checker_.Check(false);
  EXPECT_TRUE(checker_.LastWindow.isNull() || !checker_.LastWindow->isVisible());
  checker_.Check(true);
  ASSERT_TRUE(checker_.LastWindow);
  EXPECT_FALSE(checker_.LastWindow->LastVersionPanel->isHidden());
  delete checker_.LastWindow.data();
  // Reading a missing file fails, which the window treats like having no connection.
  checker_.URL = QString::fromStdString(dir_ + "/no-such-list.xml");
  checker_.Check(false);
  EXPECT_TRUE(checker_.LastWindow.isNull() || !checker_.LastWindow->isVisible());
  checker_.Check(true);
  ASSERT_TRUE(checker_.LastWindow);
  EXPECT_FALSE(checker_.LastWindow->NeedInternetPanel->isHidden());
  EXPECT_TRUE(checker_.LastWindow->UpdatePanel->isHidden());
}

TEST_F(UpdateChecker, DownloadRunsOnlyWithMatchingDigestAndConsent) {
  testing::WriteFile(dir_ + "/setup.zip", "archive bytes");
  const QString goodDigest = FileSha256(QString::fromStdString(dir_ + "/setup.zip"));
  // DownloadURL names setup.exe, yet with zip chosen the file fetched is setup.zip beside it,
  // whose bytes the good digest was taken from.
  checker_.DownloadURL = QString::fromStdString(dir_ + "/setup.exe");
  checker_.ChoosedExtension = "zip";
  // A digest that does not match: the file is removed and never opened.
  List("<version id='2.5' sha256='" + std::string(64, '0') + "'><date>d</date></version>");
  checker_.Check(true);
  TVerCheckForm* form = checker_.LastWindow;
  ASSERT_TRUE(form);
  form->installButton->click();
  const QString target = QString::fromStdString(dir_ + "/downloads/setup_2_5.zip");
  // The download runs on its worker thread, so the test waits for the message the digest check
  // leaves.
  ASSERT_TRUE(WaitFor([&] { return !form->message->text().isEmpty(); }));
  EXPECT_FALSE(QFile::exists(target));
  for (const auto& r : ui_.Log()) EXPECT_NE(r.kind, "open");
  delete form;
  // The right digest: the user is asked, and saying no leaves it downloaded.
  List("<version id='2.5' sha256='" + goodDigest.toStdString() + "'><date>d</date></version>");
  checker_.Check(true);
  form = checker_.LastWindow;
  // This No answers the confirmation shown after the digest matched.
  ui_.QueueMessageAnswer(MsgResult::No);
  form->installButton->click();
  // Waits for both the renamed file and the logged question, since the rename comes before the
  // finishing signal.
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(target) && !ui_.Log().empty(); }));
  EXPECT_EQ(testing::ReadFile(target.toStdString()), "archive bytes");
  EXPECT_EQ(ui_.Log().back().kind, "message");
  delete form;
  // Next time the window offers to install what was downloaded; yes opens it.
  ui_.Log().clear();
  checker_.Check(true);
  form = checker_.LastWindow;
  EXPECT_EQ(form->installButton->text(), "Установить");
  EXPECT_EQ(form->downloadButton->text(), "Загрузить вновь");
  EXPECT_EQ(form->message->text(), "Вы загрузили, но не установили обновление");
  ui_.QueueMessageAnswer(MsgResult::Yes);
  // The file exists, so install runs it at once without a worker thread, and the log can be
  // checked without waiting.
  form->installButton->click();
  ASSERT_FALSE(ui_.Log().empty());
  EXPECT_EQ(ui_.Log().back().kind, "open");
  EXPECT_EQ(ui_.Log().back().text, target.toStdString());
}

// Over plain http anyone on the way can change the file: without a digest
// in the list nothing is fetched; with one the download goes on.
TEST_F(UpdateChecker, PlainHttpDownloadsNeedADigest) {
  // Every request gets the same bytes, so the digest of a local copy matches what is served.
  testing::TestHttpServer server([](const testing::RecordedRequest&) {
    return testing::TestHttpServer::Answer(200, "archive bytes", "Content-Type: application/zip\r\n");
  });
  checker_.DownloadURL = QString::fromStdString("http://" + server.Host() + "/setup.exe");
  checker_.ChoosedExtension = "zip";
  const QString target = QString::fromStdString(dir_ + "/downloads/setup_2_5.zip");
  List("<version id='2.5'><date>d</date></version>");
  checker_.Check(true);
  TVerCheckForm* form = checker_.LastWindow;
  ASSERT_TRUE(form);
  // The refusal happens before any thread starts, so the message is there right after the click
  // and the server saw no request.
  form->installButton->click();
  EXPECT_TRUE(form->message->text().startsWith("Обновление не загружено")) << form->message->text().toStdString();
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(QFile::exists(target));
  delete form;

  testing::WriteFile(dir_ + "/expected.zip", "archive bytes");
  const QString digest = FileSha256(QString::fromStdString(dir_ + "/expected.zip"));
  List("<version id='2.5' sha256='" + digest.toStdString() + "'><date>d</date></version>");
  checker_.Check(true);
  form = checker_.LastWindow;
  ui_.QueueMessageAnswer(MsgResult::No);
  form->installButton->click();
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(target) && !ui_.Log().empty(); }));
  // Exactly one fetch: the digest made the plain http download acceptable.
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(testing::ReadFile(target.toStdString()), "archive bytes");
  EXPECT_EQ(ui_.Log().back().kind, "message");
}

TEST_F(UpdateChecker, FailedDownloadLeavesNothing) {
  // The source file does not exist, so the download fails.
  checker_.DownloadURL = QString::fromStdString(dir_ + "/missing.exe");
  List("<version id='3.0'><date>d</date></version>");
  checker_.Check(true);
  TVerCheckForm* form = checker_.LastWindow;
  // The download-only button, so no confirmation is involved.
  form->downloadButton->click();
  ASSERT_TRUE(WaitFor([&] { return form->message->text() == "Ошибка загрузки обновления"; }));
  // Neither the final name nor the .part file is left behind.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir_ + "/downloads/setup_3_0.exe")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir_ + "/downloads/setup_3_0.exe.part")));
}

}  // namespace
}  // namespace vexa
