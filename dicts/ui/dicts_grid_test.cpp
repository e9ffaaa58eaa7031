// Dictionary cells of a report grid: the "..." button of a type 9 cell opens
// the cell's dictionary, and the value chosen lands in the cell through the
// grid's value rules and its undo log.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "dicts/VexaCoder.h"
#include "dicts/plainDict.h"
#include "dicts/ui/coder_form.h"
#include "dicts/ui/dict_list.h"
#include "dicts/ui/dicts_ui_test_support.h"
#include "editor/reportgrid/fastrepgrids.h"
#include "editor/ui/grid_widget.h"
#include "editor/ui/inplace_editors.h"
#include "base/testing/test_locations.h"

namespace vexa {
namespace {

using testing::TypeText;
using testing::WhenModal;

// The template and dictionary files sit in the test data "dicts" directory.
const std::string kDir = vexa::testing::TestDataDir() + "/dicts";

// A grid whose dictionaries come from `place`: "*.dic" lists, coders else.
std::unique_ptr<TFastRepGrid> GridWithDictionaries(const std::string& place) {
  auto g = std::make_unique<TFastRepGrid>();
  // Names ending in ".dic" load as plain lists under the same name. Any other name loads a coder
  // from name plus ".xml", so "vid" opens "vid.xml".
  g->OnLoadDictionary = [place](TFastRepGrid&, const std::string& name) -> std::unique_ptr<IDictionary> {
    std::unique_ptr<TFileDictionary> d;
    if (name.ends_with(".dic")) d = std::make_unique<TPlainDict>();
    else d = std::make_unique<TVexaCoder>();
    d->SetFilePlace(place);
    d->SetFileName(name.ends_with(".dic") ? name : name + ".xml");
    return d;
  };
  return g;
}

class DictionaryCells : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateCodeEditorDialog();
    g = GridWithDictionaries(kDir);
    // The undo log is switched on before any value changes, so the cell edits below can be undone.
    g->SetUndoLogEnabled(true);
    g->LoadWholeTemplateFile(kDir + "/coded.vrk");
    g->SetWorkMode(wmWork);
    // The template is loaded first, then work mode is set, and then its dictionaries are loaded.
    // The widget is created only after that.
    g->LoadDictionaries();
    w = std::make_unique<TFastGridWidget>(*g);
    w->resize(500, 200);
    w->show();
  }
  TFastBtnEditor* Open(int col) {
    // Opens the editor of row 1 at the given column. It returns null when no editor opens or the
    // editor is not a button editor.
    w->MoveTo(col, 1);
    if (!w->OpenEditor({})) return nullptr;
    return dynamic_cast<TFastBtnEditor*>(w->Editor());
  }
  TFastRepRange& Cell(int col) { return *RepRangeAt(*g, col, 1); }

  std::unique_ptr<TFastRepGrid> g;
  std::unique_ptr<TFastGridWidget> w;
};

TEST_F(DictionaryCells, CodeComposedInTheEditorLandsInTheCell) {
  TFastBtnEditor* editor = Open(1);
  ASSERT_NE(editor, nullptr);
  // Registered before the click that opens the dialog, so the callback runs once it is modal.
  WhenModal([](QWidget* modal) {
    auto* form = static_cast<TCoderForm*>(modal);
    // Keys on the kind, a click and keys in the sub-kind's list, keys on the
    // channel.
    form->ComboOf("Вид")->setFocus();
    QTest::keyClick(form->ComboOf("Вид"), Qt::Key_Down);
    TVrkComboBox* sub = form->ComboOf("Подвид торговли");
    QTest::mouseClick(sub, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sub->view()->isVisible(); }, 5000));
    QTest::keyClick(sub->view(), Qt::Key_Down);
    QTest::keyClick(sub->view(), Qt::Key_Return);
    QTest::keyClick(form->ComboOf("Канал"), Qt::Key_Down);
    // Two Downs on the channel give "МГ", the ending the cell is expected to hold.
    QTest::keyClick(form->ComboOf("Канал"), Qt::Key_Down);
    modal->findChild<QPushButton*>(QStringLiteral("OK"))->click();
  });
  QTest::mouseClick(editor->Button(), Qt::LeftButton);
  // For a coder cell, the stored value and the shown text are the same code.
  EXPECT_EQ(Cell(1).Stored(), "1027МГ");
  EXPECT_EQ(Cell(1).text, "1027МГ");
  EXPECT_FALSE(Cell(1).invalid);
  EXPECT_EQ(editor->Text(), "1027МГ");
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(g->CanUndo());
  // A single `Undo` brings the cell back to empty.
  g->Undo();
  EXPECT_EQ(Cell(1).Stored(), "");
}

TEST_F(DictionaryCells, CancelledCodeChangesNothing) {
  g->SetValue(Cell(1), "1017ИН");
  TFastBtnEditor* editor = Open(1);
  ASSERT_NE(editor, nullptr);
  WhenModal([](QWidget* modal) {
    QTest::keyClick(static_cast<TCoderForm*>(modal)->ComboOf("Канал"), Qt::Key_Down);
    modal->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
  });
  // `PressButton` opens the dialog just as clicking the button does.
  editor->PressButton();
  EXPECT_EQ(Cell(1).Stored(), "1017ИН");
}

TEST_F(DictionaryCells, TypedCodesAreCheckedByTheCoder) {
  g->SetValue(Cell(1), "1017ИН");
  EXPECT_FALSE(Cell(1).invalid);
  // The coder rejects "9999", so the cell is marked invalid instead of the value being refused.
  g->SetValue(Cell(1), "9999");
  EXPECT_TRUE(Cell(1).invalid);
}

TEST_F(DictionaryCells, ListEntryPickedBySearchStoresTheKeyAndShowsTheText) {
  TFastBtnEditor* editor = Open(2);
  ASSERT_NE(editor, nullptr);
  // A list cell's editor is read-only, since the cell shows the text while storing the key.
  EXPECT_TRUE(editor->isReadOnly()) << "the map shows the text and keeps the key apart";
  WhenModal([](QWidget* modal) {
    auto* list = modal->findChild<TDictList*>();
    modal->findChild<QTabBar*>()->setCurrentIndex(1);
    // The search runs on tab 1, so "ленинг" finds that tab's entry for key 47.
    TypeText(list, QStringLiteral("ленинг"));
    QTest::keyClick(list, Qt::Key_Return);
  });
  editor->PressButton();
  EXPECT_EQ(Cell(2).Stored(), "47");
  EXPECT_EQ(Cell(2).text, "Ленинградская область");
  EXPECT_FALSE(Cell(2).invalid);
}

TEST(DemoForm, BranchesHaveACodedCellAndAListCell) {
  const std::string forms = vexa::testing::ExamplesDir() + "/forms";
  auto g = GridWithDictionaries(forms);
  g->LoadWholeTemplateFile(forms + "/F3.vrk");
  g->SetWorkMode(wmWork);
  g->LoadDictionaries();
  g->LoadDataFile(vexa::testing::ExamplesDir() + "/expected/alfa/F3.vrk", false);
  std::vector<TFastRepRange*> codes, regions;
  for (int row = 1; row <= g->MaxRow(); ++row) {
    for (int col = 1; col <= g->MaxCol(); ++col) {
      TFastRepRange* c = RepRangeAt(*g, col, row);
      // A cell is counted only at its left column, so a range spanning columns is counted once.
      if (c && c->list == "vid" && c->rect.left == col) codes.push_back(c);
      if (c && c->list == "regions.dic" && c->rect.left == col) regions.push_back(c);
    }
  }
  ASSERT_EQ(codes.size(), 3u);  // one per branch
  ASSERT_EQ(regions.size(), 3u);
  g->SetValue(*codes[0], "1301");
  g->SetValue(*codes[1], "2991");
  g->SetValue(*regions[0], "77");
  g->SetValue(*regions[1], "23");
  EXPECT_FALSE(codes[0]->invalid);
  // The coder accepts "1301" and marks "2991" invalid.
  EXPECT_TRUE(codes[1]->invalid) << "there is no kind of production 99";
  EXPECT_EQ(regions[0]->text, "г. Москва");
  EXPECT_EQ(regions[1]->text, "Краснодарский край");
  // The list cell stores the key and shows the entry's text.
  EXPECT_EQ(regions[1]->Stored(), "23");
  TFastGridWidget w(*g);
  w.resize(700, 620);
  w.show();
  testing::SaveShot(&w, "dict-demo");
}

}  // namespace
}  // namespace vexa
