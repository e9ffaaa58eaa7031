// What leaves the report window: the Excel export, with its outcome in the
// status bar and a way out when no program opens the workbook, and a form
// printed through the system's print spooler.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "base/fs_util.h"
#include "printing/pages/fastprinting.h"
#include "printing/pages/pages_test_support.h"
#include "printing/preview/preview_unit.h"
#include "printing/preview/print_queue_test_support.h"
#include "report/window/file_opener.h"
#include "report/window/report_form.h"
#include "report/window/window_test_support.h"

namespace vexa {
namespace {

using testing::TestFolder;
using testing::WindowFixture;

class ReportOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TestFolder("output");
    form = std::make_unique<TReportForm>();
    form->Session().TemplateName = WindowFixture("form.vrk");
    form->Session().DataPlace = folder;
    form->Session().DataFiles = {"W1.xml"};
    form->EditReport("", "");
  }
  void TearDown() override {
    form->CloseReport(true);
    form.reset();
  }
  // An opener program written for the test: it fails (status 3, as
  // xdg-open does when no program handles the type) for workbooks and
  // opens anything else.
  std::string OpenerFailingForWorkbooks() {
    const std::string path = folder + "/opener";
    testing::WriteFile(path, "#!/bin/sh\ncase \"$1\" in *.xls) exit 3;; esac\nexit 0\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Exports and waits until the opener has answered.
  std::string Export(const std::string& waitFor) {
    form->Action("Экспорт в MS Excel")->trigger();
    const std::string path = form->LastExcelFile();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->StatusText().find(waitFor) != std::string::npos; }, 10000))
        << form->StatusText();
    return path;
  }
  static std::string FolderOf(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return folder.substr(0, folder.size() - 1);
  }
  std::vector<HeadlessUiServices::Record> Questions() const {
    std::vector<HeadlessUiServices::Record> asked;
    for (const auto& r : ui.ui.Log())
      if (r.kind == "message" || r.kind == "file") asked.push_back(r);
    return asked;
  }

  testing::TScopedHeadlessUi ui;
  std::string folder;
  std::unique_ptr<TReportForm> form;
};

TEST_F(ReportOutputTest, AnOpenedWorkbookIsNamedInTheStatusBar) {
  TDesktopFileOpener opener("true");
  form->SetFileOpener(&opener);
  testing::TypeInto(form->GridWidget(), 2, 1, "15");
  const std::string path = Export("открыта");
  EXPECT_EQ(form->StatusText(), "Книга Excel записана и открыта: " + path);
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_TRUE(Questions().empty());
  std::filesystem::remove(path);
}

// No program opens the workbook: the opener program is missing, or it runs
// and fails. The user hears of it and chooses what to do: nothing, show the
// folder, or save the workbook elsewhere.
TEST_F(ReportOutputTest, AWorkbookNoProgramOpensOffersItsFolderOrSaveAs) {
  TDesktopFileOpener missing(folder + "/no-such-opener");
  TDesktopFileOpener failing(OpenerFailingForWorkbooks());
  const std::string notOpened = "Книга Excel записана, но ни одна программа ее не открыла: ";

  // Missing, and the user cancels: the status bar keeps the path.
  form->SetFileOpener(&missing);
  ui.ui.QueueMessageAnswer(MsgResult::Cancel);
  std::string path = Export("не открыла");
  EXPECT_EQ(form->StatusText(), notOpened + path);
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0].caption, "Экспорт в MS Excel");
  EXPECT_NE(Questions()[0].text.find(path), std::string::npos);
  EXPECT_NE(Questions()[0].text.find("сохранить книгу в другом месте"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path));

  // Failing for workbooks: "Показать папку" opens the folder.
  form->SetFileOpener(&failing);
  ui.ui.QueueMessageAnswer(MsgResult::Yes);
  path = Export("Открыта папка");
  EXPECT_EQ(form->StatusText(), "Открыта папка " + FolderOf(path));

  // "Сохранить как...": the workbook is copied where the user says.
  const std::string target = folder + "/Отчет W1.xls";
  ui.ui.QueueMessageAnswer(MsgResult::No);
  ui.ui.QueueDialogAnswer(target);
  path = Export("сохранена");
  EXPECT_EQ(form->StatusText(), "Книга Excel сохранена: " + target);
  ASSERT_EQ(Questions().back().kind, "file");
  std::string saved, made;
  ASSERT_TRUE(ReadWholeFile(target, saved));
  ASSERT_TRUE(ReadWholeFile(path, made));
  EXPECT_EQ(saved, made);

  // Nothing opens the folder either: the status bar still names the book.
  form->SetFileOpener(&missing);
  ui.ui.QueueMessageAnswer(MsgResult::Yes);
  path = Export("Не удалось открыть папку");
  EXPECT_EQ(form->StatusText(), "Не удалось открыть папку " + FolderOf(path) + " с книгой " + ExtractFileName(path));
  form->grab().save(QString::fromStdString(folder + "/window.png"));
}

// A form with typed values, printed from the report window's preview on the
// machine's printer: the job goes through the spooler and the queue's PDF
// holds the page with the values.
TEST_F(ReportOutputTest, AFormPrintsThroughTheSpooler) {
  testing::TTestPrintQueues queues({"vexa-report"});
  ASSERT_TRUE(queues.Ready()) << queues.Error();
  testing::TypeInto(form->GridWidget(), 2, 1, "4321");
  testing::TypeInto(form->GridWidget(), 3, 1, "Balance sheet");
  form->Action("Просмотр")->trigger();
  ASSERT_TRUE(form->Printing().WaitIdle(30000));
  TPreviewForm* preview = TPreviewForm::Instance();
  ASSERT_NE(preview, nullptr);
  preview->Tick();
  EXPECT_EQ(preview->Printer().printerName, "vexa-report");
  ASSERT_EQ(preview->SelectedNames(), QStringList{"0001"});
  QToolButton* print = preview->Button("PrintButton");
  ASSERT_NE(print, nullptr);
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_TRUE(queues.WaitPrinted("vexa-report"));
  const std::string pdf = queues.OutputOf("vexa-report");
  EXPECT_EQ(testing::PdfInfo(pdf, "Pages"), "1");
  const std::string text = testing::PdfText(pdf);
  for (const char* expected : {"Total", "4 321", "Balance sheet"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  TPreviewForm::ClosePreview();
}

}  // namespace
}  // namespace vexa
