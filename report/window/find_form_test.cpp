// The find dialog over a report window: history, the button caption, the
// options it hands to the window's search, and its settings.
#include "report/window/find_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "base/cp1251.h"
#include "report/window/report_form.h"
#include "report/window/window_test_support.h"

namespace vexa {
namespace {

// Runs the single find dialog against one report window whose data file holds two lines with one
// filled column each. Each successful search moves the grid's current cell. The search that finds
// nothing more reports it in the dialog and in the window's status bar. The options and history
// survive destroying the instance and creating it again.
TEST(FindForm, FindsFromTheDialogAndKeepsHistoryAndOptions) {
  testing::TScopedHeadlessUi ui;
  const std::string folder = testing::TestFolder("data");
  testing::WriteFile(folder + "/W1.xml",
                     Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n<form id=\"W1\"><table id=\"L\">"
                     "<line id=\"1\"><col id=\"1\">Склад</col></line><line id=\"2\"><col id=\"1\">СКЛАД 2</col>"
                     "</line></table></form>\n</root>\n"));
  TReportForm form;
  form.Session().TemplateName = testing::WindowFixture("form.vrk");
  form.Session().DataPlace = folder;
  form.Session().DataFiles = {"W1.xml"};
  form.EditReport("", "");

  CreateSearchWindow();
  TFindForm& find = TFindForm::Instance();
  EXPECT_FALSE(find.isVisible());
  EXPECT_EQ(find.windowTitle(), QStringLiteral("Поиск"));
  EXPECT_TRUE(find.OnlyValues()->isChecked());
  EXPECT_TRUE(find.Down()->isChecked());
  // The window's own "Найти" action shows the hidden dialog and makes this window its target.
  form.Action("Найти")->trigger();
  EXPECT_TRUE(find.isVisible());
  EXPECT_EQ(find.Target(), &form);

  find.TextBox()->setEditText(QStringLiteral("склад"));
  ASSERT_TRUE(find.FindNext());
  // Lowercase "склад" matches both "Склад" and "СКЛАД 2" here, so the case option starts
  // unchecked; the second call moves on to the other cell.
  EXPECT_EQ(form.Grid().CurrentCell(), (TGridCell{2, 2}));
  EXPECT_EQ(find.FindButton()->text(), QStringLiteral("Найти еще"));
  ASSERT_TRUE(find.FindNext());
  EXPECT_EQ(form.Grid().CurrentCell(), (TGridCell{2, 3}));
  EXPECT_TRUE(find.ResultText().isEmpty());
  // Nothing more: the dialog and the window say so.
  EXPECT_FALSE(find.FindNext());
  // The cursor stays on the last match, which the next search below starts from.
  EXPECT_EQ(find.ResultText(), QStringLiteral("Не найдено"));
  EXPECT_EQ(form.StatusText(), "Не найдено");
  find.grab().save(QString::fromStdString(testing::Screenshot("find-not-found.png")));

  find.Whole()->setChecked(true);
  find.Up()->setChecked(true);
  find.TextBox()->setEditText(QStringLiteral("Склад"));
  EXPECT_TRUE(find.ResultText().isEmpty()) << "a new text starts a new search";
  // Searching upward from the last match with Whole ticked lands on the first cell; "СКЛАД 2"
  // could not match the whole text anyway.
  ASSERT_TRUE(find.FindNext());
  EXPECT_EQ(form.Grid().CurrentCell(), (TGridCell{2, 2}));
  // The last text first, each text once.
  ASSERT_EQ(find.TextBox()->count(), 2);
  EXPECT_EQ(find.TextBox()->itemText(0), QStringLiteral("Склад"));
  EXPECT_EQ(find.TextBox()->itemText(1), QStringLiteral("склад"));

  find.hide();  // writes the settings
  TFindForm::Destroy();
  // A fresh instance reads what the hidden one wrote, so options and history come back.
  TFindForm& again = TFindForm::Instance();
  EXPECT_TRUE(again.Whole()->isChecked());
  EXPECT_TRUE(again.Up()->isChecked());
  EXPECT_EQ(again.TextBox()->count(), 2);
  TFindForm::Destroy();
  // Discarding closes the window without asking about its changes.
  form.CloseReport(true);
}

}  // namespace
}  // namespace vexa
