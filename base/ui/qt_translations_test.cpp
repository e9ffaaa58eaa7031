// Qt's standard buttons and dialogs read in the user's language, Russian
// when Qt has none for the locale.
#include "base/ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace vexa {
namespace {

QString CancelOfButtonBox() {
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

QStringList FileDialogButtons() {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QStringList texts;
  for (const QPushButton* b : dialog.findChildren<QPushButton*>()) texts << b->text();
  return texts;
}

TEST(QtTranslations, StandardButtonsFollowTheLocale) {
  ASSERT_EQ(QLocale::system().language(), QLocale::Russian) << "the test runs under ru_RU.UTF-8";
  ASSERT_TRUE(InstallQtTranslations(*qApp));  // the user's locale
  EXPECT_EQ(CancelOfButtonBox(), "Отмена");
  {
    QMessageBox box(QMessageBox::Question, "Вопрос", "Продолжить?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Нет");
  }
  EXPECT_TRUE(FileDialogButtons().contains("Отмена")) << FileDialogButtons().join(", ").toStdString();

  struct Case {
    QLocale locale;
    const char* cancel;
  } cases[] = {
      {QLocale(QLocale::Russian, QLocale::Russia), "Отмена"},
      {QLocale::c(), "Отмена"},  // a bare session: the program's own language
      {QLocale(QLocale::German, QLocale::Germany), "Abbrechen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    ASSERT_TRUE(InstallQtTranslations(*qApp, c.locale));
    EXPECT_EQ(CancelOfButtonBox(), QString::fromUtf8(c.cancel));
  }
  // Installing again replaced the earlier translation each time: only the
  // last one is in force.
  EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), 1);

  // The workstation adds the web engine's texts (its context menu items).
  const char* back = "Back";
  EXPECT_EQ(QCoreApplication::translate("RenderViewContextMenuQt", back), back);
  ASSERT_TRUE(InstallQtTranslations(*qApp, QLocale::system(), {"qtbase", "qtwebengine"}));
  EXPECT_EQ(QCoreApplication::translate("RenderViewContextMenuQt", back), "Назад");
  EXPECT_EQ(CancelOfButtonBox(), "Отмена");
  EXPECT_FALSE(InstallQtTranslations(*qApp, QLocale::system(), {"qtbase", "no-such-catalog"}));
  EXPECT_EQ(CancelOfButtonBox(), "Отмена");  // what could be loaded still is
  ASSERT_TRUE(InstallQtTranslations(*qApp));
}

}  // namespace
}  // namespace vexa
