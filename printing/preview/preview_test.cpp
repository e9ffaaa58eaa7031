// The preview window and the page dialog (offscreen).
#include "printing/preview/preview_unit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>

#include "base/fs_util.h"
#include "base/ui_services.h"
#include "editor/ui/ui_test_support.h"
#include "printing/preview/PageSet.h"
#include "printing/pages/page_files.h"
#include "printing/pages/pages_test_support.h"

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
  EXPECT_EQ(dialog.MarginField(0)->value(), 25);
  if (QPrinterInfo::defaultPrinter().isNull()) {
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
