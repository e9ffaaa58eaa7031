// The preview window and the page dialog (offscreen).
#include "printing/preview/preview_unit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QApplication>
#include <QMenu>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "base/fs_util.h"
#include "base/settings.h"
#include "base/ui_services.h"
#include "editor/ui/ui_test_support.h"
#include "printing/preview/PageSet.h"
#include "printing/pages/grid_print.h"
#include "printing/pages/page_files.h"
#include "printing/pages/pages_test_support.h"
#include "printing/preview/print_queue_test_support.h"
#include "printing/preview/printer_choice.h"

namespace vexa {
namespace {

using testing::HasInk;
using testing::PdfInfo;
using testing::ScratchFolder;
using testing::TRowsObject;

// The printer of these tests: Qt's PDF output (no print queue needed).
std::unique_ptr<QPrinter> PdfPrinter(const std::string& pdf) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(pdf));
  return printer;
}

struct TPreviewTest : ::testing::Test {
  std::string folder = ScratchFolder(std::string("preview-") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::unique_ptr<TFastPrinting> engine = std::make_unique<TFastPrinting>(folder);
  std::shared_ptr<TRowsObject> object;

  void SetUp() override {
    engine->SetWindows(&PrintingWindows());
    engine->SetShowPreview(true);
  }
  void TearDown() override {
    engine.reset();  // closes its preview
    EXPECT_EQ(TPreviewForm::Instance(), nullptr);
  }
  // `pages` pages of a portrait (or landscape) object, then the preview.
  TPreviewForm* Show(int pages, bool landscape = false, int delayMs = 0) {
    object = std::make_shared<TRowsObject>(landscape ? QSize(200, 100) : QSize(100, 200), pages * (landscape ? 5 : 10),
                                           20);
    object->delayMs = delayMs;
    engine->PrintObject(object);
    if (delayMs == 0) {
      EXPECT_TRUE(engine->WaitIdle(20000));
    }
    TPreviewForm* form = TPreviewForm::Instance();
    if (form) form->Tick();
    return form;
  }
};

TEST_F(TPreviewTest, ListsPagesAndSelectsEvenAndOdd) {
  TPreviewForm* form = Show(5);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "Печать отчета");
  EXPECT_EQ(form->PageNames(), (QStringList{"0001", "0002", "0003", "0004", "0005"}));
  EXPECT_TRUE(form->PageLoaded());
  form->SelectAll(false);
  form->SelectEven(true);
  EXPECT_EQ(form->SelectedNames(), (QStringList{"0002", "0004"}));
  form->SelectOdd(true);
  form->SelectEven(false);
  EXPECT_EQ(form->SelectedNames(), (QStringList{"0001", "0003", "0005"}));
  // Zoom: the whole page fits; 200% is twice 100%.
  form->resize(800, 600);
  form->SetZoom(TPreviewForm::z100);
  const QSize full = form->PageViewSize();
  form->SetZoom(TPreviewForm::z200);
  EXPECT_EQ(form->PageViewSize(), full * 2);
  form->SetZoom(TPreviewForm::zWhole);
  EXPECT_LT(form->PageViewSize().height(), 600);
  form->grab().save(QString::fromStdString(folder + "-window.png"));
}

TEST_F(TPreviewTest, PrintsSelectedPagesAskingFirstForSeveral) {
  TPreviewForm* form = Show(3);
  ASSERT_NE(form, nullptr);
  const std::string pdf = folder + "-print.pdf";
  auto printer = PdfPrinter(pdf);
  // One page: no question.
  form->SelectAll(false);
  form->SelectOdd(true);
  form->SelectOdd(false);
  form->SelectEven(true);  // 0002
  const size_t asked = DefaultHeadlessUi().Log().size();
  EXPECT_EQ(form->PrintSelected(printer.get()), 1);
  EXPECT_EQ(DefaultHeadlessUi().Log().size(), asked);
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  // Three pages: the question, cancelled, prints nothing.
  form->SelectAll(true);
  DefaultHeadlessUi().QueueMessageAnswer(MsgResult::Cancel);
  EXPECT_EQ(form->PrintSelected(printer.get()), 0);
  ASSERT_EQ(DefaultHeadlessUi().Log().size(), asked + 1);
  EXPECT_EQ(DefaultHeadlessUi().Log().back().text, "Вы собираетесь распечатать 3 стр. Продолжить?");
  EXPECT_EQ(DefaultHeadlessUi().Log().back().caption, "Подтвердите операцию");
  EXPECT_EQ(form->PrintSelected(printer.get()), 3);
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  EXPECT_TRUE(form->StatusText().isEmpty());
  // A printer that cannot start a job says so.
  auto broken = PdfPrinter(folder + "/no/such/folder/x.pdf");
  form->SelectAll(false);
  form->SelectEven(true);
  EXPECT_EQ(form->PrintSelected(broken.get()), 0);
  EXPECT_EQ(DefaultHeadlessUi().Log().back().text, "Не удалось начать печать: принтер недоступен");
}

TEST_F(TPreviewTest, ALandscapePageIsTurnedOntoThePortraitSheet) {
  TPreviewForm* form = Show(1, true);
  ASSERT_NE(form, nullptr);
  const std::string pdf = folder + "-landscape.pdf";
  auto printer = PdfPrinter(pdf);
  form->SelectAll(true);
  ASSERT_EQ(form->PrintSelected(printer.get()), 1);
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595 x 842 pts (A4)");
  ASSERT_EQ(std::system(("pdftoppm -r 20 -png -singlefile '" + pdf + "' '" + folder + "-landscape'").c_str()), 0);
  const QImage sheet(QString::fromStdString(folder + "-landscape.png"));
  ASSERT_FALSE(sheet.isNull());
  // The bars cover the left half of the page from its top to its bottom.
  // Turned with the page's top along the sheet's left edge, the page's left
  // half is the sheet's lower half, filled from the left to the right edge.
  const int h = sheet.height(), w = sheet.width();
  EXPECT_TRUE(HasInk(sheet, QRect(w / 10, h * 6 / 10, w / 10, h / 10)));
  EXPECT_TRUE(HasInk(sheet, QRect(w * 8 / 10, h * 6 / 10, w / 10, h / 10)));
  EXPECT_FALSE(HasInk(sheet, QRect(0, 0, w, h * 4 / 10)));
}

// Answers the printer dialog the next click opens: output into the PDF file
// `pdf`, then OK, as a user does in the dialog's printer list.
void AnswerPrinterDialogWithPdf(const std::string& pdf) {
  QTimer::singleShot(0, [pdf] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_TRUE(printers && file);
    printers->setCurrentIndex(printers->count() - 1);  // the PDF file comes last
    file->setText(QString::fromStdString(pdf));
    dialog->accept();
  });
}

void Click(TPreviewForm& form, const char* button) {
  QToolButton* b = form.Button(button);
  ASSERT_NE(b, nullptr) << button;
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

TEST_F(TPreviewTest, AFailedPrintLeavesTheNextOneAFreshPrinter) {
  testing::UseCupsServer(folder + "-no-spooler.sock");  // a machine without a printer
  TPreviewForm* form = Show(1);
  ASSERT_NE(form, nullptr);
  form->SelectAll(true);
  EXPECT_EQ(form->PrinterText(), "Принтер: нет принтера");
  form->FillPrinterMenu();
  ASSERT_EQ(form->PrinterMenu()->actions().size(), 1);
  EXPECT_EQ(form->PrinterMenu()->actions()[0]->text(), "Принтеры не установлены");
  EXPECT_FALSE(form->PrinterMenu()->actions()[0]->isEnabled());
  Click(*form, "PrintButton");
  ASSERT_FALSE(DefaultHeadlessUi().Log().empty());
  EXPECT_EQ(DefaultHeadlessUi().Log().back().text, "Не удалось начать печать: принтер недоступен");
  // Then the printer dialog: a PDF file. The next print makes it.
  const std::string pdf = folder + "-after-failure.pdf";
  AnswerPrinterDialogWithPdf(pdf);
  Click(*form, "PrinterButton");
  EXPECT_EQ(form->Printer().outputFile.toStdString(), pdf);
  EXPECT_EQ(form->PrinterText(), QString::fromStdString("Принтер: Файл PDF " + std::filesystem::path(pdf).filename().string()));
  const size_t messages = DefaultHeadlessUi().Log().size();
  Click(*form, "PrintButton");
  EXPECT_EQ(DefaultHeadlessUi().Log().size(), messages);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  ASSERT_EQ(std::system(("pdftoppm -r 20 -png -singlefile '" + pdf + "' '" + folder + "-after'").c_str()), 0);
  EXPECT_TRUE(HasInk(QImage(QString::fromStdString(folder + "-after.png")), QRect(0, 0, 200, 300)));
  // And again: the same file, written afresh.
  std::filesystem::remove(pdf);
  Click(*form, "PrintButton");
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
}

TEST_F(TPreviewTest, ButtonsCarryIconsAndWords) {
  // A form of the demo with its data, as users see the window.
  engine->SetTaskProvider(std::make_shared<TRepGridTaskProvider>());
  engine->Settings().PageNumbers = pnBottomRight;
  engine->AddTask(MakeTaskName(testing::ExamplePath("forms/F1.vrk"), testing::ExamplePath("data/alfa/2026-03-31/F1.vrk"),
                               false, false),
                  0, 0, true);
  engine->Print();
  ASSERT_TRUE(engine->WaitIdle(20000));
  TPreviewForm* form = TPreviewForm::Instance();
  ASSERT_NE(form, nullptr);
  form->Tick();
  struct {
    const char* name;
    const char* word;
    const char* hint;
  } buttons[] = {{"PrintButton", "Печать", "Печать (Ctrl+P)"},
                 {"PrinterButton", "Принтер", "Настройки принтера"},
                 {"PageButton", "Страница", "Настройки страницы"}};
  for (const auto& b : buttons) {
    QToolButton* button = form->Button(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_EQ(button->text(), QString::fromUtf8(b.word));
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint));
    EXPECT_FALSE(button->icon().isNull()) << b.name;
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The word is shown whole.
    EXPECT_GE(button->width(), button->sizeHint().width()) << b.name;
  }
  form->showNormal();
  form->resize(900, 640);
  form->SetZoom(TPreviewForm::zWidth);
  form->grab().save(QString::fromStdString(folder + "-buttons.png"));
}

// A machine with two print queues: the preview lists them, prints on the
// one the user picks through the spooler, and the next preview starts with
// that one. A choice whose queue is gone falls back to the default.
TEST_F(TPreviewTest, ListsTheMachinesPrintersAndKeepsTheChoice) {
  testing::TTestPrintQueues queues({"vexa-a", "vexa-b"});
  ASSERT_TRUE(queues.Ready()) << queues.Error();
  const std::string key = std::string(kBrowserSettingsKey) + "Printing";
  TSettingsStore::Default().DeleteValue(SettingsScope::User, key, "Printer");
  TPreviewForm* form = Show(1);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Printer().printerName, "vexa-a");  // nothing chosen yet: the default
  form->FillPrinterMenu();
  QStringList listed;
  for (QAction* a : form->PrinterMenu()->actions()) listed << a->text();
  EXPECT_EQ(listed, (QStringList{"vexa-a", "vexa-b"}));
  form->PrinterMenu()->actions().at(1)->trigger();
  EXPECT_EQ(form->Printer().printerName, "vexa-b");
  EXPECT_EQ(form->PrinterText(), "Принтер: vexa-b");
  EXPECT_EQ(TSettingsStore::Default().GetValue(key, "Printer"), "vexa-b");
  form->SelectAll(true);
  Click(*form, "PrintButton");
  ASSERT_TRUE(queues.WaitPrinted("vexa-b"));
  EXPECT_EQ(PdfInfo(queues.OutputOf("vexa-b"), "Pages"), "1");
  EXPECT_FALSE(std::filesystem::exists(queues.OutputOf("vexa-a")));

  TPreviewForm::ClosePreview();
  form = TPreviewForm::ShowPreview(*engine);
  EXPECT_EQ(form->Printer().printerName, "vexa-b");
  form->FillPrinterMenu();
  EXPECT_TRUE(form->PrinterMenu()->actions().at(1)->isChecked());
  TSettingsStore::Default().Write(SettingsScope::User, key, "Printer", "vexa-gone");
  EXPECT_EQ(SavedPrinterChoice().printerName, "vexa-a");
}

TEST_F(TPreviewTest, ClosingLeavesPreparationAndPageSetupRefills) {
  TPreviewForm* form = Show(20, false, 20);
  ASSERT_NE(form, nullptr);
  form->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(engine->Busy());  // preparation goes on
  ASSERT_TRUE(engine->WaitIdle(20000));
  EXPECT_EQ(ListPages(folder).size(), 20u);
  // A new show lists the folder again.
  form = TPreviewForm::ShowPreview(*engine);
  EXPECT_EQ(form->PageNames().size(), 20);
  // Page setup confirmed: the folder is emptied and fills again.
  object->delayMs = 0;
  // The preview's windows with a page dialog that confirms page number 3.
  struct TConfirmingWindows : IPrintingWindows {
    void ShowPreview(TFastPrinting& e) override { PrintingWindows().ShowPreview(e); }
    void ClosePreview(TFastPrinting& e) override { PrintingWindows().ClosePreview(e); }
    bool RunPageDialog(TPageSettings& v) override {
      v.FirstPageNumber = 3;
      return true;
    }
  };
  static TConfirmingWindows confirming;  // outlives the engine, whatever happens below
  engine->SetWindows(&confirming);
  form->PageSetup();
  ASSERT_TRUE(engine->WaitIdle(20000));
  form->Tick();
  EXPECT_EQ(form->PageNames().front(), "0003");
  EXPECT_EQ(form->PageNames().size(), 20);
  engine->SetWindows(&PrintingWindows());
}

TEST(PageDialogTest, FieldsLabelsAndValues) {
  TPageSettings s;
  s.MarginLeftMM = 25;
  TPageDialog dialog(s);
  EXPECT_EQ(dialog.windowTitle(), "Параметры страницы");
  EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text(), "Отмена");
  EXPECT_EQ(dialog.MarginField(0)->value(), 25);
  if (SavedPrinterChoice().printerName.isEmpty()) {
    EXPECT_EQ(dialog.MarginField(0)->minimum(), 5);
  }
  EXPECT_EQ(dialog.MarginField(0)->maximum(), 50);
  dialog.MirrorBox()->setChecked(true);
  EXPECT_EQ(dialog.MarginLabel(0)->text(), "Снаружи:");
  EXPECT_EQ(dialog.MarginLabel(1)->text(), "Изнутри:");
  dialog.MirrorBox()->setChecked(false);
  EXPECT_EQ(dialog.MarginLabel(0)->text(), "Слева:");
  struct Case {
    const char* text;
    int first;
  } cases[] = {{"7", 7}, {" 12 ", 12}, {"abc", 1}, {"0", 1}, {"-3", 1}, {"", 1}};
  for (const Case& c : cases) {
    dialog.FirstPageField()->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(dialog.Values().FirstPageNumber, c.first) << c.text;
  }
  dialog.NumbersBox()->setCurrentIndex(5);
  EXPECT_EQ(dialog.Values().PageNumbers, pnBottomCenter);
  EXPECT_EQ(SketchTextRect(98, 136, 20, 5, 5, 5), QRect(19, 5, 75, 127));
  dialog.grab().save(QString::fromStdString(ScratchFolder("page-dialog.png")));
}

}  // namespace
}  // namespace vexa
