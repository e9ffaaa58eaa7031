/*
 * Tests drive the shared code editor dialog from inside `WhenModal` callbacks, which run once the
 * dialog is modal, and check the value `SelectValue` hands back after OK or Cancel. The fixture
 * creates the dialog and points a `TVexaCoder` at "okved.xml" in the test data directory. `Combo`
 * finds a drop-down by its caption through `ComboOf`, and `PickFromList` opens a list with a click
 * and picks an option with keys. One test generates a large coder file to check that a form with
 * thousands of options still opens and composes a code.
 */
#include "dicts/ui/coder_form.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <fstream>

#include "dicts/ui/dicts_ui_test_support.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::SaveShot;
using testing::WhenModal;

const std::string kDir = vexa::testing::TestDataDir() + "/dicts";

// `WhenModal` hands over whichever widget is modal, which here is the code editor. A caption with
// no drop-down records a non-fatal failure and returns null.
TVrkComboBox* Combo(QWidget* modal, const char* caption) {
  auto* form = static_cast<TCoderForm*>(modal);
  TVrkComboBox* combo = form->ComboOf(caption);
  if (!combo) ADD_FAILURE() << "no drop-down " << caption;
  return combo;
}

// Opens the drop-down with a click and picks the option `steps` rows down
// with the keyboard.
void PickFromList(TVrkComboBox* combo, int steps) {
  QTest::mouseClick(combo, Qt::LeftButton);
  QAbstractItemView* list = combo->view();
  // Waits up to 5000 ms, processing events, until the popup list is shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
  EXPECT_FALSE(combo->IsRed()) << "an open list paints the drop-down white";
  // Each Down moves one row from the list's current row, and Return picks it. The wait then checks
  // that the list has closed again.
  for (int i = 0; i < steps; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000));
}

class CoderForm : public ::testing::Test {
 protected:
  // The dialog must exist before the coder's `SelectValue` shows it.
  void SetUp() override {
    CreateCodeEditorDialog();
    coder.SetFilePlace(kDir);
    coder.SetFileName("okved.xml");
  }
  TVexaCoder coder;
};

TEST_F(CoderForm, ComposingByClicksAndKeys) {
  // These values are captured inside the callback and checked only after the dialog has closed and
  // `SelectValue` has returned.
  bool startsRed = false, kindVisibleAfter = false, servHidden = false, channelShown = false;
  QString shownCode;
  WhenModal([&](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), "Редактирование кода");
    TVrkComboBox* kind = Combo(modal, "Вид");
    startsRed = kind->IsRed();
    // Kind: focus and a key press choose "1. Торговля".
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    // After the kind changes, the form shows or hides the other parameters' panels. The checks
    // read that visibility relative to the dialog.
    kindVisibleAfter = kind->isVisible();
    servHidden = !Combo(modal, "Подвид услуг")->isVisibleTo(modal);
    EXPECT_FALSE(Combo(modal, "Признак")->isVisibleTo(modal)) << "the always element at its position overrides it";
    PickFromList(Combo(modal, "Подвид торговли"), 1);  // 02
    TVrkComboBox* channel = Combo(modal, "Канал");
    channelShown = channel->isVisibleTo(modal);
    PickFromList(channel, 0);  // ИН
    auto* form = static_cast<TCoderForm*>(modal);
    shownCode.clear();
    // Joins the characters shown in the boxes of block 0. The test expects "1027" here, while the
    // value it returns also carries "ИН".
    for (TOnePos* box : form->BoxesOf(0)) shownCode += box->Chars()->text();
    SaveShot(modal, "dict-coder");
    modal->findChild<QPushButton*>(QStringLiteral("OK"))->click();
  });
  // An empty starting code matches no kind, so the kind drop-down opens red.
  std::string value = "";
  // `SelectValue` runs the dialog modally. After OK it returns true with the composed code in
  // `value`.
  ASSERT_TRUE(coder.SelectValue("okved", 0, value));
  EXPECT_TRUE(startsRed) << "an empty code matches no kind";
  EXPECT_TRUE(kindVisibleAfter);
  EXPECT_TRUE(servHidden) << "the services sub-kind is not offered for trade";
  EXPECT_TRUE(channelShown);
  EXPECT_EQ(shownCode, "1027");
  EXPECT_EQ(value, "1027ИН");
  TDictionaryRow row;
  // The composed value must also be found again by `Lookup`.
  EXPECT_TRUE(coder.Lookup("okved", 1, true, row, value));
}

TEST_F(CoderForm, CancelKeepsTheValueAndRedMarksWhatDoesNotFit) {
  bool subRed = false, boxRed = false, kindRed = true;
  WhenModal([&](QWidget* modal) {
    kindRed = Combo(modal, "Вид")->IsRed();
    subRed = Combo(modal, "Подвид торговли")->IsRed();
    TOnePos* sub = static_cast<TCoderForm*>(modal)->BoxesOf(0)[1];
    // A position box is counted as red when its label's window palette colour is exactly
    // `Qt::red`.
    boxRed = sub->Chars()->palette().color(QPalette::Window) == QColor(Qt::red);
    SaveShot(modal, "dict-coder-red");
    QTest::keyClick(Combo(modal, "Вид"), Qt::Key_Down);  // changes the code in the dialog only
    QPushButton* cancel = modal->findChild<QPushButton*>(QStringLiteral("Cancel"));
    EXPECT_EQ(cancel->text(), "Отмена");  // the word of every other dialog
    cancel->click();
  });
  // The kind in "1097МГ" fits but its trade sub-kind does not, as the flags above expect. The Down
  // key only changes the copy in the dialog, so Cancel makes `SelectValue` return false and leave
  // `value` as it was.
  std::string value = "1097МГ";
  EXPECT_FALSE(coder.SelectValue("okved", 0, value));
  EXPECT_EQ(value, "1097МГ");
  EXPECT_FALSE(kindRed);
  EXPECT_TRUE(subRed);
  EXPECT_TRUE(boxRed);
}

TEST_F(CoderForm, ThousandsOfOptionsOpenAtOnce) {
  // 40 parameters of 500 options each: nothing measures or copies them
  // until a list is opened.
  const std::string path = vexa::testing::BinaryDir() + "/dicts-big-coder.xml";
  {
    // Writes a coder with one block of 40 parameters. Parameter p owns positions p*3+1 to p*3+3,
    // so parameter 39 gets 118, 119 and 120, and minlength 120 covers them all.
    std::ofstream out(path);
    out << "<coder minlength=\"120\"><block caption=\"Большой\">";
    for (int p = 0; p < 40; ++p) {
      out << "<param caption=\"Параметр " << p << "\" positions=\"" << p * 3 + 1 << "," << p * 3 + 2 << ","
          << p * 3 + 3 << "\">";
      for (int o = 0; o < 500; ++o) {
        char v[8];
        // Values are three digits, zero-padded, from "000" to "499".
        std::snprintf(v, sizeof v, "%03d", o);
        out << "<option value=\"" << v << "\" caption=\"Вариант с довольно длинным названием номер " << o
            << "\"/>";
      }
      out << "</param>";
    }
    out << "</block></coder>";
  }
  TVexaCoder big;
  big.SetFileName(path);
  int options = 0;
  WhenModal([&](QWidget* modal) {
    TVrkComboBox* last = Combo(modal, "Параметр 39");
    options = last->count();
    PickFromList(last, 3);
    modal->findChild<QPushButton*>(QStringLiteral("OK"))->click();
  });
  std::string value;
  ASSERT_TRUE(big.SelectValue("big", 0, value));
  EXPECT_EQ(options, 500);
  // Positions count from 1, so offset 117 starts at position 118, the first of "Параметр 39".
  // After three Downs that parameter holds "003".
  EXPECT_EQ(value.substr(117), "003");
}

TEST_F(CoderForm, OneDialogServesEveryCoder) {
  TVexaCoder other;
  other.SetFileName(kDir + "/no_blocks.xml");
  WhenModal([&](QWidget* modal) {
    // The modal dialog is the single one made by `CreateCodeEditorDialog`, the same object the
    // okved coder used. Its "Вид" drop-down must not remain.
    EXPECT_EQ(modal, CodeEditorDialog());
    EXPECT_EQ(static_cast<TCoderForm*>(modal)->ComboOf("Вид"), nullptr) << "the other coder's controls are gone";
    modal->findChild<QPushButton*>(QStringLiteral("OK"))->click();
  });
  // A coder without blocks hands the shown code back unchanged on OK.
  std::string value = "zz";
  EXPECT_TRUE(other.SelectValue("other", 0, value));
  EXPECT_EQ(value, "zz") << "a coder without blocks keeps the shown code";
}

}  // namespace
}  // namespace vexa
