// The chooser's window on the offscreen platform: what a row shows, and
// choosing or cancelling with the keyboard and the mouse.
#include "cryptobridge/chooser/cert_chooser_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "base/testing/test_locations.h"
#include "cryptobridge/chooser/chooser_test_support.h"

namespace vexa::crypto::chooser {
namespace {

using testing::kToday;
using testing::ThreeCertificates;

// Found by object name, so the dialog must keep naming its list "Certificates".
QTreeWidget* ListOf(QWidget* d) { return d->findChild<QTreeWidget*>(QStringLiteral("Certificates")); }
// Finds a button by object name, "Choose" or "Cancel", not by its Russian text.
QPushButton* Button(QWidget* d, const char* name) { return d->findChild<QPushButton*>(QLatin1String(name)); }

// Collects the text of every column of one top-level row, in column order.
QStringList Row(QTreeWidget* list, int row) {
  QStringList cells;
  for (int col = 0; col < list->columnCount(); ++col) cells << list->topLevelItem(row)->text(col);
  return cells;
}

// Waits until the window is active before checking visibility and the current row.
TEST(CertChooserDialog, ShowsEachCertificateUnderRussianHeadingsWithTheCallersTexts) {
  TCertChooserDialog dialog(ThreeCertificates(), kToday);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Подпись отчёта");
  auto* text = dialog.findChild<QLabel*>(QStringLiteral("Text"));
  EXPECT_TRUE(text->isVisible());
  // The "\n" escape in the request's JSON reaches the label as a real line break.
  EXPECT_EQ(text->text(), "Выберите сертификат для подписи\nформы 1");
  QTreeWidget* list = ListOf(&dialog);
  QStringList headings;
  for (int col = 0; col < list->columnCount(); ++col) headings << list->headerItem()->text(col);
  EXPECT_EQ(headings, (QStringList{"Кому выдан", "Кем выдан", "Действителен с", "Действителен по", "Назначение"}));
  ASSERT_EQ(list->topLevelItemCount(), 3);
  // Dates and usage are shown exactly as the request gives them, with no reformatting.
  EXPECT_EQ(Row(list, 0), (QStringList{"Иванов Иван", "Тестовый УЦ", "01.01.2026", "31.12.2026",
                                       "Защищённая электронная почта; Цифровая подпись"}));
  EXPECT_EQ(Row(list, 1).at(0), "Петров Пётр");
  EXPECT_EQ(Button(&dialog, "Choose")->text(), "Выбрать");
  EXPECT_EQ(Button(&dialog, "Cancel")->text(), "Отмена");
  // The first row is current; the full names of the current one are shown.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  // The details show the full subject, the issuer and the thumbprint of the current row, one per
  // line.
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Details"))->text(),
            "Кому выдан: CN=Иванов Иван,O=Тест\nКем выдан: CN=Тестовый УЦ\nОтпечаток: " + testing::kThumbA);
  // A certificate outside its validity is greyed and says why.
  QTreeWidgetItem* expired = list->topLevelItem(2);
  // The third offer ended on 31.12.2025, before kToday (31.03.2026). Its tooltip starts with the
  // reason and then a line break.
  EXPECT_TRUE(expired->toolTip(0).startsWith("Срок действия сертификата истёк\n"));
  EXPECT_NE(expired->foreground(0).color(), list->topLevelItem(0)->foreground(0).color());
  // A valid row's tooltip starts straight with "Кому выдан" (10 characters), with no reason line.
  EXPECT_EQ(list->topLevelItem(0)->toolTip(0).left(10), "Кому выдан");
  // Only saves a picture for inspection; nothing is asserted on it.
  dialog.grab().save(QString::fromStdString(vexa::testing::BinaryDir() + "/cert-chooser.png"));
}

// An empty title falls back to kDefaultChooserTitle, and an empty text hides the label instead of
// leaving a blank line.
TEST(CertChooserDialog, WithoutATitleOrTextTheDefaultTitleAndNoEmptyLine) {
  TChooserRequest request = ThreeCertificates();
  request.title.clear();
  request.text.clear();
  TCertChooserDialog dialog(request, kToday);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Выберите сертификат ключа ЭП");
  EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("Text"))->isVisible());
}

// Each way of answering: what the dialog gives and which row.
TEST(CertChooserDialog, KeyboardAndMouseChooseOrCancel) {
  // `chosen` is compared only when `result` is Accepted.
  struct Case {
    const char* how;
    std::function<void(TCertChooserDialog&, QTreeWidget*)> act;
    int result;
    QString chosen;
  };
  // Returns the row's centre in viewport coordinates, which is where mouse events must be sent.
  auto rowCenter = [](QTreeWidget* list, int row) {
    return list->visualItemRect(list->topLevelItem(row)).center();
  };
  const Case cases[] = {
      {"Enter on the first row", [](auto&, QTreeWidget* l) { QTest::keyClick(l, Qt::Key_Return); },
       QDialog::Accepted, testing::kThumbA},
      {"Down, Enter",
       [](auto&, QTreeWidget* l) {
         QTest::keyClick(l, Qt::Key_Down);
         QTest::keyClick(l, Qt::Key_Return);
       },
       QDialog::Accepted, testing::kThumbB},
      {"End, keypad Enter",
       [](auto&, QTreeWidget* l) {
         // End jumps to the third, expired row. Choosing it with keypad Enter shows that an
         // expired certificate can still be chosen.
         QTest::keyClick(l, Qt::Key_End);
         QTest::keyClick(l, Qt::Key_Enter);
       },
       QDialog::Accepted, testing::kThumbC},
      {"double click on the second row",
       [&](auto&, QTreeWidget* l) {
         // As the system delivers one: a click, then the double click.
         QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rowCenter(l, 1));
         QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, rowCenter(l, 1));
       },
       QDialog::Accepted, testing::kThumbB},
      {"click the second row, then Выбрать",
       [&](auto& d, QTreeWidget* l) {
         QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rowCenter(l, 1));
         QTest::mouseClick(Button(&d, "Choose"), Qt::LeftButton);
       },
       QDialog::Accepted, testing::kThumbB},
      {"Down, Escape",
       [](auto&, QTreeWidget* l) {
         // Moving to another row first shows that Escape cancels whatever row is current.
         QTest::keyClick(l, Qt::Key_Down);
         QTest::keyClick(l, Qt::Key_Escape);
       },
       QDialog::Rejected, {}},
      {"Отмена", [](auto& d, QTreeWidget*) { QTest::mouseClick(Button(&d, "Cancel"), Qt::LeftButton); },
       QDialog::Rejected, {}},
  };
  // Each case gets a fresh dialog, because each one ends with the window closed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TCertChooserDialog dialog(ThreeCertificates(), kToday);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    c.act(dialog, ListOf(&dialog));
    // Every answer, accepted or cancelled, must close the window.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), c.result);
    if (c.result == QDialog::Accepted) {
      EXPECT_EQ(dialog.chosenThumbprint(), c.chosen);
    }
  }
}

}  // namespace
}  // namespace vexa::crypto::chooser
