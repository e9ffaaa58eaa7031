// The in-place editors on a report template (testdata/ui/editors.vrk): the
// editor each mode and cell type gets, the key filters and their beeps,
// Esc, Ctrl+Enter, the reference editor, list, button and date editors, and
// that no editor writes a value its cell refuses.
#include "editor/ui/inplace_editors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "editor/reportgrid/fastrepgrids.h"
#include "editor/ui/grid_widget.h"
#include "editor/ui/ui_test_support.h"

namespace vexa {
namespace {

// Each test starts from the template in work mode. Reload builds a new grid and widget for any
// mode and records every refusal the widget signals.
class EditorsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reload(wmWork); }
  void Reload(TWorkMode mode) {
    // The old widget, built on *g, is destroyed before g takes the new grid.
    w.reset();
    g = testing::LoadRepGrid(testing::FixturePath("editors.vrk"), mode);
    w = std::make_unique<TFastGridWidget>(*g);
    // Each refusal adds one beep and appends its status-bar text. Tests then compare both the
    // count and the order of the reasons.
    QObject::connect(w.get(), &TFastGridWidget::Refused, [this](const QString& why) {
      ++beeps;
      reasons.push_back(why.toStdString());
    });
    w->resize(600, 300);
    w->show();
  }
  // Opens the editor of a cell; null when the cell takes none.
  QWidget* Open(int col, int row, const QString& typed = {}) {
    w->MoveTo(col, row);
    if (!w->OpenEditor(typed)) return nullptr;
    return w->Editor()->Widget();
  }
  QString EditorText() const {
    // Date and list editors are not text editors, so for them this returns an empty string.
    auto* e = dynamic_cast<TFastInplaceEditor*>(w->Editor());
    return e ? e->Text() : QString();
  }
  void Type(const char* text) { QTest::keyClicks(w->Editor()->Widget(), text); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // With no editor open, keys go to the grid widget. That is how Ctrl+Z after an Esc reaches the
    // grid's undo.
    QTest::keyClick(w->Editor() ? w->Editor()->Widget() : static_cast<QWidget*>(w.get()), static_cast<Qt::Key>(key),
                    mods);
  }
  // Precondition: the cell has a report range.
  TFastRepRange& Cell(int col, int row) { return *RepRangeAt(*g, col, row); }

  std::unique_ptr<TFastRepGrid> g;
  std::unique_ptr<TFastGridWidget> w;
  int beeps = 0;  // keys the grid refused
  std::vector<std::string> reasons;  // what the status bar says of each
};

template <typename T>
bool Is(IInplaceEditor* e) {
  return dynamic_cast<T*>(e) != nullptr;
}

// CreateInplaceEditor is called directly, so no editor is opened or closed and nothing is written.
// Negated checks tell a base class from a subclass: a plain string cell gets TFastInplaceEditor
// but not TFastTextEditor, and a phone cell gets a text editor without the button.
TEST_F(EditorsTest, EachModeAndTypeGetsItsEditor) {
  const struct {
    TWorkMode mode;
    int col, row;
    std::function<bool(IInplaceEditor*)> is;
    const char* what;
  } cases[] = {
      {wmWork, 1, 1, [](auto e) { return Is<TFastInplaceEditor>(e) && !Is<TFastTextEditor>(e); }, "plain string"},
      {wmWork, 2, 1, Is<TFastTextEditor>, "wrapped string"},
      {wmWork, 3, 1, Is<TFastIntEditor>, "integer"},
      {wmWork, 4, 1, [](auto e) { return Is<TFastFloat2Editor>(e); }, "float2"},
      {wmWork, 1, 2, [](auto e) { return Is<TFastFloat1Editor>(e); }, "float1"},
      {wmWork, 2, 2, [](auto e) { return Is<TFastFloat6Editor>(e); }, "float6"},
      {wmWork, 3, 3, [](auto e) { return Is<TFastFloat3Editor>(e); }, "float3"},
      {wmWork, 4, 3, [](auto e) { return Is<TFastFloat4Editor>(e); }, "float4"},
      {wmWork, 3, 2, Is<TFastDateEditor>, "date"},
      {wmWork, 4, 2, Is<TFastListEditor>, "yes/no"},
      {wmWork, 1, 3, Is<TFastListEditor>, "list"},
      {wmWork, 2, 3, Is<TFastBtnEditor>, "dictionary"},
      {wmWork, 2, 4, [](auto e) { return Is<TFastTextEditor>(e) && !Is<TFastBtnEditor>(e); }, "phone"},
      {wmWork, 1, 6, [](auto e) { return e == nullptr; }, "static text: none"},
      {wmDesign, 3, 1, [](auto e) { return Is<TFastInplaceEditor>(e) && !Is<TRefEditor>(e); }, "design"},
      {wmReferences, 1, 6, Is<TRefEditor>, "references"},
      {wmPeriods, 3, 1, Is<TMarkerEditor>, "periods"},
      {wmSvods, 3, 1, Is<TSvodEditor>, "consolidation"},
  };
  for (const auto& c : cases) {
    // The grid is rebuilt only when the mode changes, so cases of one mode share it. The table
    // keeps each mode's cases together.
    if (g->WorkMode() != c.mode) Reload(c.mode);
    w->MoveTo(c.col, c.row);
    auto editor = CreateInplaceEditor(*w, g->CurrentCell());
    EXPECT_TRUE(c.is(editor.get())) << c.what;
  }
}

// Trace for float2: "12.3" plus "4" gives "12.34", and "5" would be a third decimal (beep 1). For
// float1: "." at the start is refused (beep 2). In "1,5," the first comma becomes a point and the
// second is refused (beep 3). A second "-" is refused (beep 4), then "x" (beep 5). Tab commits and
// moves right to column 2.
TEST_F(EditorsTest, DecimalFilterCountsDecimalsAndTurnsCommaIntoPoint) {
  g->SetValue(Cell(4, 1), "12.3");
  ASSERT_NE(Open(4, 1), nullptr);
  EXPECT_EQ(EditorText(), "12.3");
  Key(Qt::Key_End);
  Type("4");
  EXPECT_EQ(EditorText(), "12.34");
  Type("5");
  EXPECT_EQ(EditorText(), "12.34");
  EXPECT_EQ(beeps, 1);
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(4, 1).Stored(), "12.34");

  ASSERT_NE(Open(1, 2), nullptr);  // float1, empty
  Type(".");                       // a point cannot start the number
  EXPECT_EQ(EditorText(), "");
  EXPECT_EQ(beeps, 2);
  Type("1,5,");  // "," becomes "."; a second point is refused
  EXPECT_EQ(EditorText(), "1.5");
  EXPECT_EQ(beeps, 3);
  Key(Qt::Key_Home);
  Type("-");
  EXPECT_EQ(EditorText(), "-1.5");
  Type("-");
  EXPECT_EQ(EditorText(), "-1.5");
  Type("x");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Cell(1, 2).Stored(), "-1.5");
  EXPECT_EQ(g->CurrentCell(), (TGridCell{2, 2}));
  // Each refusal says why.
  EXPECT_EQ(reasons, (std::vector<std::string>{"В этой графе не больше 2 знаков после точки",
                                               "Перед десятичной точкой нужна цифра",
                                               "В числе уже есть десятичная точка",
                                               "Минус ставится только в начале числа", "В этой графе только числа"}));
}

TEST_F(EditorsTest, IntegerFilterAndPasteNeverWriteARefusedValue) {
  // The opening "-" is allowed at the start. The later "-" is refused because it is not at the
  // start, and "x" is refused as not a digit, leaving "-5" after 2 beeps.
  ASSERT_NE(Open(3, 1, QStringLiteral("-")), nullptr);
  Type("5-x");
  EXPECT_EQ(EditorText(), "-5");
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(reasons, (std::vector<std::string>{"Минус ставится только в начале числа",
                                               "В этой графе только целые числа"}));
  // A paste is filtered as a whole: "12abc" inserts nothing, not even its digits, while "34" is
  // appended.
  QApplication::clipboard()->setText(QStringLiteral("12abc"));
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(EditorText(), "-5");
  QApplication::clipboard()->setText(QStringLiteral("34"));
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(EditorText(), "-534");
  Key(Qt::Key_Down);
  EXPECT_EQ(Cell(3, 1).Stored(), "-534");
  EXPECT_FALSE(Cell(3, 1).invalid);
}

// Opening with "x" replaces the shown "abc" rather than appending to it. Esc discards "xyz",
// closes the editor, adds no undo step and leaves the current cell where it was.
TEST_F(EditorsTest, EscRestoresTheOpeningTextAndWritesNothing) {
  g->SetValue(Cell(1, 1), "abc");
  const int undo = g->UndoPosition();
  ASSERT_NE(Open(1, 1, QStringLiteral("x")), nullptr);
  Type("yz");
  EXPECT_EQ(EditorText(), "xyz");
  Key(Qt::Key_Escape);
  EXPECT_EQ(w->Editor(), nullptr);
  EXPECT_EQ(Cell(1, 1).Stored(), "abc");
  EXPECT_EQ(g->UndoPosition(), undo);
  EXPECT_EQ(g->CurrentCell(), (TGridCell{1, 1}));
}

// The cell holds 5 characters: "a" plus "bcde" fit, and "f" and "g" give the two beeps.
TEST_F(EditorsTest, MaximumLengthOfAStringCell) {
  ASSERT_NE(Open(1, 1, QStringLiteral("a")), nullptr);
  Type("bcdefg");
  EXPECT_EQ(EditorText(), "abcde");
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(reasons.back(), "В этой графе не больше 5 знаков");
}

// The editor breaks lines with "\n", but the cell stores "\r\n". Enter commits and moves down one
// row.
TEST_F(EditorsTest, CtrlEnterBreaksTheLineAndEnterCommitsAndMovesDown) {
  ASSERT_NE(Open(2, 1, QStringLiteral("a")), nullptr);
  Key(Qt::Key_Return, Qt::ControlModifier);
  Type("b");
  EXPECT_EQ(EditorText(), "a\nb");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(2, 1).Stored(), "a\r\nb");
  EXPECT_EQ(g->CurrentCell(), (TGridCell{2, 2}));
  // Ctrl+Enter in a single-line editor adds nothing.
  ASSERT_NE(Open(1, 1, QStringLiteral("a")), nullptr);
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(EditorText(), "a");
  // One undo takes the edit back.
  Key(Qt::Key_Escape);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Cell(2, 1).Stored(), "");
}

TEST_F(EditorsTest, ReferenceEditorBindsLineAndColumn) {
  Reload(wmReferences);
  ASSERT_NE(Open(1, 1, QStringLiteral("5")), nullptr);
  Type(":3");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(1, 1).line_id, 5);
  EXPECT_EQ(Cell(1, 1).col_id, 3);
  ASSERT_NE(Open(1, 4), nullptr);  // a list row: the column alone
  EXPECT_EQ(EditorText(), "1");
  Type("7");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(1, 4).col_id, 7);
  ASSERT_NE(Open(3, 1, QStringLiteral("x:y")), nullptr);  // unreadable: refused
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(3, 1).line_id, 1);
  EXPECT_GE(beeps, 1);
  ASSERT_NE(Open(1, 6, QStringLiteral("9")), nullptr);  // unbound static text stores nothing
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(1, 6).col_id, 0);
  // The refused text and the unbound cell added no undo steps. So two undos take back the list-row
  // and "5:3" edits, and cell (1,1) returns to 1:1.
  g->Undo();
  g->Undo();
  EXPECT_EQ(Cell(1, 1).line_id, 1);
  EXPECT_EQ(Cell(1, 1).col_id, 1);
}

// Typed text splits at the colon into the line marker and the marker. Reopening the cell joins
// them back as "L:@begin".
TEST_F(EditorsTest, MarkerEditorsSplitAtTheColon) {
  Reload(wmPeriods);
  ASSERT_NE(Open(3, 1, QStringLiteral("L")), nullptr);
  Type(":@begin");
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(3, 1).line_marker, "L");
  EXPECT_EQ(Cell(3, 1).marker, "@begin");
  ASSERT_NE(Open(3, 1), nullptr);
  EXPECT_EQ(EditorText(), "L:@begin");
}

TEST_F(EditorsTest, ListEditorStoresTheChosenKey) {
  // The typed letter picks the matching item. The cell stores that item's key, and the grid
  // displays the item's text.
  ASSERT_NE(Open(4, 2, QStringLiteral("Д")), nullptr);  // yes/no
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(4, 2).Stored(), "1");
  EXPECT_EQ(g->DisplayText(Cell(4, 2)), "Да");
  // Visiting an empty list cell and leaving it keeps it empty.
  ASSERT_NE(Open(1, 3), nullptr);
  auto* list = dynamic_cast<TFastListEditor*>(w->Editor());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Keys(), (std::vector<std::string>{"796", "166"}));
  EXPECT_EQ(list->itemText(1), QStringLiteral("кг"));
  Key(Qt::Key_Escape);
  EXPECT_EQ(Cell(1, 3).Stored(), "");
  ASSERT_NE(Open(1, 3), nullptr);
  list = dynamic_cast<TFastListEditor*>(w->Editor());
  // setCurrentIndex alone does not emit QComboBox::activated, so the test emits it to stand for
  // the user's pick. Tab then stores key "166", and the cell's text becomes the item's text.
  list->setCurrentIndex(1);
  emit list->activated(1);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Cell(1, 3).Stored(), "166");
  EXPECT_EQ(Cell(1, 3).text, "кг");
}

TEST_F(EditorsTest, ButtonEditorAsksTheDictionaryThroughTheWindowsHook) {
  std::string asked;
  // The hook gets the dictionary's name and its items, and returns the choice through `value`.
  w->OnSelectFromList = [&](TFastGridWidget&, const std::string& list, std::string& value,
                            const std::vector<std::string>& items) {
    asked = list + ":" + std::to_string(items.size());
    value = "796";
  };
  ASSERT_NE(Open(2, 3), nullptr);
  auto* btn = dynamic_cast<TFastBtnEditor*>(w->Editor());
  ASSERT_NE(btn, nullptr);
  // The click writes the choice into the cell while the editor stays open, and the editor's text
  // shows it too.
  QTest::mouseClick(btn->Button(), Qt::LeftButton);
  EXPECT_EQ(asked, "Units:2");
  EXPECT_EQ(Cell(2, 3).Stored(), "796");
  EXPECT_EQ(btn->Text(), "796");
  // The grid is made read-only with the button editor still open. After reopening, the hook's
  // "166" is offered, yet the cell keeps "796".
  g->ReadOnly = true;  // a read-only grid still opens the cell, but takes no choice
  Key(Qt::Key_Escape);
  ASSERT_NE(Open(2, 3), nullptr);
  w->OnSelectFromList = [](TFastGridWidget&, const std::string&, std::string& value,
                           const std::vector<std::string>&) { value = "166"; };
  dynamic_cast<TFastBtnEditor*>(w->Editor())->PressButton();
  Key(Qt::Key_Escape);
  EXPECT_EQ(Cell(2, 3).Stored(), "796");
}

TEST_F(EditorsTest, DateEditorReadsAndWritesDayMonthYear) {
  // The cell's text is day.month.year. The editor reads it into a QDate and writes a new date back
  // in the same form.
  g->SetValue(Cell(3, 2), "05.03.2024");
  ASSERT_NE(Open(3, 2), nullptr);
  auto* date = dynamic_cast<TFastDateEditor*>(w->Editor());
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->date(), QDate(2024, 3, 5));
  date->setDate(QDate(2024, 12, 31));
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(3, 2).Stored(), "31.12.2024");
  g->SetValue(Cell(3, 2), "");
  // An empty cell opens on today's date. Leaving without a change writes nothing, so the cell
  // stays empty.
  ASSERT_NE(Open(3, 2), nullptr);  // empty: today is shown, nothing is written by leaving
  EXPECT_EQ(dynamic_cast<TFastDateEditor*>(w->Editor())->date(), QDate::currentDate());
  Key(Qt::Key_Return);
  EXPECT_EQ(Cell(3, 2).Stored(), "");
}

// Typing "к" picks an item in the list editor, but the mode change and relayout drop that editor
// without storing it.
TEST_F(EditorsTest, AnEditorLeftOpenAcrossAModeChangeWritesNothing) {
  ASSERT_NE(Open(1, 3, QStringLiteral("к")), nullptr);  // picks "кг" (key 166)
  g->SetWorkMode(wmDesign);
  w->Relayout();
  EXPECT_EQ(w->Editor(), nullptr);
  EXPECT_EQ(Cell(1, 3).text, "");
  EXPECT_EQ(Cell(1, 3).Stored(), "");
}

// On a read-only grid the integer cell opens no editor, while the dictionary cell still opens one.
// With the clone filter set, cell (2,5) opens none.
TEST_F(EditorsTest, ReadOnlyGridAndCloneFilterOpenNoEditor) {
  g->ReadOnly = true;
  EXPECT_EQ(Open(3, 1, QStringLiteral("5")), nullptr);
  EXPECT_NE(Open(2, 3), nullptr);  // dictionary cells still open on a read-only grid
  Key(Qt::Key_Escape);
  g->ReadOnly = false;
  g->SetCloneFilter("kod=1");
  EXPECT_EQ(Open(2, 5, QStringLiteral("x")), nullptr);
}

}  // namespace
}  // namespace vexa
