/*
 * Checks the list dialog end to end: `WhenModal` callbacks click and type into the modal dialog,
 * and the tests compare the key `ShowDictForm` returns. Other tests build a `TDictForm` directly
 * to check item heights and the placement kept in the settings store. `kRegions` has two header
 * lines, so it makes two tabs of three items each, and one text long enough to wrap. The last test
 * reaches the same dialog through a `TPlainDict` reading "regions.dic".
 */
#include "dicts/ui/dict_form.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "base/settings.h"
#include "dicts/plainDict.h"
#include "dicts/ui/coder_form.h"
#include "dicts/ui/dict_list.h"
#include "dicts/ui/dicts_ui_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::SaveShot;
using testing::TypeText;
using testing::WhenModal;

// Lines without "=" are section headers and start tabs: "Центр" is tab 0 and "Северо-Запад" is tab
// 1.
const std::vector<std::string> kRegions = {
    "Центр",
    "77=Москва",
    "50=Московская область",
    "40=Калужская область",
    "Северо-Запад",
    "78=Санкт-Петербург",
    "47=Ленинградская область, включая районы, прилегающие к Санкт-Петербургу и к Ладожскому озеру",
    "51=Мурманская область",
};

TDictList* ListOf(QWidget* modal) { return modal->findChild<TDictList*>(QStringLiteral("DictList")); }

// Returns the key of the list's current item, or an empty string when there is none.
QString CurrentKey(QWidget* modal) {
  const QListWidgetItem* item = ListOf(modal)->currentItem();
  return item ? item->data(kDictKeyRole).toString() : QString();
}

TEST(DictForm, KeyboardSearchThenEnterChoosesTheKey) {
  // Typing goes on while keys follow within the interval: a long one, so that
  // a busy machine cannot break a word in two; the pauses below outlast it.
  const int interval = QApplication::keyboardInputInterval();
  // Set to 1500 ms for the test. It is restored once `ShowDictForm` returns.
  QApplication::setKeyboardInputInterval(1500);
  QString afterMos, afterMosk, afterMur, afterTab;
  WhenModal([&](QWidget* modal) {
    TDictList* list = ListOf(modal);
    list->setFocus();
    // The dialog opens on "40", row 2 of tab 0. The search starts at that row and wraps, so row 0
    // "Москва" is the first text beginning with "мос", giving 77.
    TypeText(list, QStringLiteral("мос"));
    afterMos = CurrentKey(modal);
    // The buffer grows to "московская". Row 0 no longer matches, so the search moves on to row 1,
    // giving 50.
    TypeText(list, QStringLiteral("ковская"));
    afterMosk = CurrentKey(modal);
    // A pause longer than the typing interval starts a new search; the
    // other tab is searched once it is shown.
    modal->findChild<QTabBar*>()->setCurrentIndex(1);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    TypeText(list, QStringLiteral("Ладож"));  // contained in a text, begins none
    afterTab = CurrentKey(modal);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // The pause starts a new buffer, so "мур" matches "Мурманская область". Return then accepts
    // the dialog with that key.
    TypeText(list, QStringLiteral("мур"));
    afterMur = CurrentKey(modal);
    QTest::keyClick(list, Qt::Key_Return);
  });
  const std::string chosen = ShowDictForm(nullptr, kRegions, "40");
  QApplication::setKeyboardInputInterval(interval);
  EXPECT_EQ(afterMos, "77");
  EXPECT_EQ(afterMosk, "50");
  EXPECT_EQ(afterTab, "47");
  EXPECT_EQ(afterMur, "51");
  EXPECT_EQ(chosen, "51");
}

TEST(DictForm, CancelKeepsTheCurrentKeyWhateverWasClicked) {
  // Runs once closing with Escape and once with the Cancel button.
  for (const bool escape : {true, false}) {
    WhenModal([&](QWidget* modal) {
      TDictList* list = ListOf(modal);
      const QRect r = list->visualItemRect(list->item(0));
      // A click on row 0 chooses "77", yet cancelling still returns the "50" passed in.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
      EXPECT_EQ(static_cast<TDictForm*>(modal)->ChosenKey(), "77");
      if (escape)
        QTest::keyClick(list, Qt::Key_Escape);
      else
        modal->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
    });
    EXPECT_EQ(ShowDictForm(nullptr, kRegions, "50"), "50");
  }
}

TEST(DictForm, OpensOnTheKeysTabAndDoubleClickConfirms) {
  int shownTab = -1;
  bool tabsVisible = false;
  QString selected;
  WhenModal([&](QWidget* modal) {
    shownTab = modal->findChild<QTabBar*>()->currentIndex();
    tabsVisible = modal->findChild<QTabBar*>()->isVisible();
    selected = CurrentKey(modal);
    SaveShot(modal, "dict-list");
    TDictList* list = ListOf(modal);
    list->scrollToItem(list->item(2));
    const QRect r = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    // The dialog opens on tab 1 with "47" current. The click and double-click land on row 2, "51",
    // and the double-click accepts.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
  });
  EXPECT_EQ(ShowDictForm(nullptr, kRegions, "47"), "51");
  EXPECT_EQ(shownTab, 1);
  EXPECT_TRUE(tabsVisible);
  EXPECT_EQ(selected, "47");
}

TEST(DictForm, OneTabHidesTheBarAndOkWithoutAChoiceKeepsTheKey) {
  bool tabsVisible = true;
  WhenModal([&](QWidget* modal) {
    tabsVisible = modal->findChild<QTabBar*>()->isVisible();
    modal->findChild<QPushButton*>(QStringLiteral("OK"))->click();
  });
  // "7" is in no item, so nothing is selected. OK returns `chosenKey_`, which is still "7".
  EXPECT_EQ(ShowDictForm(nullptr, {"1=один", "2=два"}, "7"), "7");
  EXPECT_FALSE(tabsVisible);
}

TEST(DictForm, LongTextsMakeTallerItemsAndWidthIsMeasuredAgain) {
  TDictForm form;
  // "47" opens tab 1, where row 0 is short and row 1 is the long text.
  form.Fill(kRegions, "47");
  form.show();
  TDictList* list = form.List();
  const int shortHeight = list->visualItemRect(list->item(0)).height();
  const int longHeight = list->visualItemRect(list->item(1)).height();
  EXPECT_GT(longHeight, shortHeight * 2);
  // Doubling the width makes `resizeEvent` measure the rows again, so the long text wraps into
  // fewer lines.
  form.resize(form.width() * 2, form.height());
  QTRY_VERIFY_WITH_TIMEOUT(list->visualItemRect(list->item(1)).height() < longHeight, 5000);
}

TEST(DictForm, PlacementIsKeptBetweenDialogs) {
  // Clears any saved placement first and again at the end, so tests do not see each other's
  // placement.
  TSettingsStore::Default().DeleteKey(SettingsScope::User, kDictFormSettingsKey);
  {
    TDictForm form;
    form.show();
    form.setGeometry(40, 50, 500, 300);
    // `reject` goes through `done`, which writes the placement.
    form.reject();
  }
  const auto& store = TSettingsStore::Default();
  EXPECT_EQ(store.Read(SettingsScope::User, kDictFormSettingsKey, "Width"), "500");
  EXPECT_EQ(store.Read(SettingsScope::User, kDictFormSettingsKey, "State"), "0");
  // Shown, as the frame's place is known then.
  TDictForm again;
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(again.geometry(), QRect(40, 50, 500, 300));
  TSettingsStore::Default().DeleteKey(SettingsScope::User, kDictFormSettingsKey);
}

TEST(DictForm, PlainDictionaryChoosesThroughIt) {
  // The plain dictionary shows its list through the dialog set up here.
  CreateCodeEditorDialog();
  TPlainDict dict;
  dict.SetFilePlace(vexa::testing::TestDataDir() + "/dicts");
  dict.SetFileName("regions.dic");
  std::string value = "77";
  WhenModal([&](QWidget* modal) {
    // The search only covers the shown tab, so the current row stays on "77". Down then moves to
    // "50", and Return accepts it.
    TypeText(ListOf(modal), QStringLiteral("санкт"));  // another tab: not found in the shown one
    QTest::keyClick(ListOf(modal), Qt::Key_Down);
    QTest::keyClick(ListOf(modal), Qt::Key_Return);
  });
  EXPECT_TRUE(dict.SelectValue("regions", 0, value));
  EXPECT_EQ(value, "50");
  WhenModal([&](QWidget* modal) {
    // Up and Escape cancel. `SelectValue` still returns true and leaves `value` alone.
    QTest::keyClick(ListOf(modal), Qt::Key_Up);
    QTest::keyClick(ListOf(modal), Qt::Key_Escape);
  });
  EXPECT_TRUE(dict.SelectValue("regions", 0, value)) << "a cancelled choice still answers true";
  EXPECT_EQ(value, "50");
}

}  // namespace
}  // namespace vexa
