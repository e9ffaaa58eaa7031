// The grid widget driven by key and mouse events: moves over hidden rows and
// merged ranges, selection by Shift and by the headers, resizing in design,
// the wheel, the clipboard formats, paste refused where nothing may change,
// Delete and undo.
#include "editor/ui/grid_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <random>

#include "editor/reportgrid/fastrepgrids.h"
#include "editor/reportgrid/rep_row_operations.h"
#include "editor/ui/grid_clipboard.h"
#include "editor/ui/inplace_editors.h"
#include "editor/ui/qt_metrics.h"
#include "editor/ui/ui_test_support.h"

namespace vexa {
namespace {

// A 6 x 12 plain grid: row 3 hidden, cells (2,5)-(3,6) merged.
class GridWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.SetSize(6, 12);
    g.SetRowVisible(3, "0");
    g.MergeCells({2, 5, 3, 6});
    g.SetUndoLogEnabled(true);
    w = std::make_unique<TFastGridWidget>(g);
    w->resize(600, 300);
    w->show();
    w->setFocus();
    w->OnSelectionChanged = [this](TFastGridWidget&, const TGridRect&, TGridCell) { ++selection_events; };
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The open editor has the keys, as it has the focus on a real screen.
    QWidget* target = w->Editor() ? w->Editor()->Widget() : w.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
  }
  TGridCell Cur() const { return g.CurrentCell(); }
  // The viewport point in the middle of a cell.
  QPoint At(TGridCell cell) const { return w->CellScreenRect(cell).center(); }

  TFastGrid g;
  std::unique_ptr<TFastGridWidget> w;
  int selection_events = 0;
};

TEST_F(GridWidgetTest, ArrowsPassHiddenRowsAndMergedRanges) {
  w->MoveTo(2, 2);
  Key(Qt::Key_Down);
  EXPECT_EQ(Cur(), (TGridCell{2, 4}));  // row 3 is hidden
  Key(Qt::Key_Up);
  EXPECT_EQ(Cur(), (TGridCell{2, 2}));
  w->MoveTo(1, 5);
  Key(Qt::Key_Right);
  EXPECT_EQ(Cur(), (TGridCell{2, 5}));  // into the merged range: its anchor
  EXPECT_EQ(g.Selection(), (TGridRect{2, 5, 3, 6}));
  Key(Qt::Key_Right);
  EXPECT_EQ(Cur(), (TGridCell{4, 5}));  // out of it past its far edge
  w->MoveTo(2, 5);
  Key(Qt::Key_Down);
  EXPECT_EQ(Cur(), (TGridCell{2, 7}));
  EXPECT_GT(selection_events, 0);
  g.SetColVisible(5, false);
  w->MoveTo(4, 8);
  Key(Qt::Key_Right);
  EXPECT_EQ(Cur(), (TGridCell{6, 8}));  // column 5 is hidden
  Key(Qt::Key_Right);
  EXPECT_EQ(Cur(), (TGridCell{6, 8}));  // the last column: nowhere to go
}

TEST_F(GridWidgetTest, DraggingBelowTheViewScrollsItOnATimer) {
  g.SetSize(6, 300);
  w->Relayout();
  QTest::mousePress(w->viewport(), Qt::LeftButton, {}, At({2, 2}));
  const QPoint below(At({2, 2}).x(), w->viewport()->height() + 30);
  QMouseEvent move(QEvent::MouseMove, below, w->viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w->viewport(), &move);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->View().FirstRow() > 3; }, 5000))
      << w->View().FirstRow();
  QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, below);
  EXPECT_EQ(g.Selection().top, 2);
  EXPECT_GT(g.Selection().bottom, 10);
  EXPECT_TRUE(w->View().IsFullyVisible({2, g.Selection().bottom}));
}

TEST_F(GridWidgetTest, KeysOfTheTable) {
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    TGridCell from, to;
  } cases[] = {
      {Qt::Key_End, Qt::NoModifier, {2, 4}, {6, 4}},
      {Qt::Key_Home, Qt::NoModifier, {4, 4}, {1, 4}},
      {Qt::Key_End, Qt::ControlModifier, {2, 4}, {2, 60}},
      {Qt::Key_Home, Qt::ControlModifier, {2, 9}, {2, 1}},
      {Qt::Key_Tab, Qt::NoModifier, {6, 4}, {1, 5}},  // wraps to the next row
      {Qt::Key_Tab, Qt::NoModifier, {1, 5}, {2, 5}},
      {Qt::Key_Backtab, Qt::ShiftModifier, {4, 5}, {2, 5}},
      {Qt::Key_PageDown, Qt::NoModifier, {1, 1}, {0, 0}},  // moves down by a page (checked below)
  };
  g.SetSize(6, 60);  // longer than the view: moves must scroll
  w->Relayout();
  for (const auto& c : cases) {
    w->MoveTo(c.from.col, c.from.row);
    Key(c.key, c.mods);
    EXPECT_TRUE(w->View().IsFullyVisible(Cur())) << c.key;
    if (c.to.col == 0) {
      EXPECT_GT(Cur().row, 4);
      continue;
    }
    EXPECT_EQ(Cur(), c.to) << c.key;
  }
}

TEST_F(GridWidgetTest, ShiftExtendsFromTheAnchorAndWidensToMergedRanges) {
  w->MoveTo(1, 4);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Cur(), (TGridCell{1, 4}));
  EXPECT_EQ(g.SelectionAnchor(), (TGridCell{1, 4}));
  EXPECT_EQ(g.Selection(), (TGridRect{1, 4, 3, 6}));  // (2,5) belongs to the merged range
  Key(Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(g.Selection().bottom, 12);  // 5 + 10 clipped at the last row
  Key(Qt::Key_Left);
  EXPECT_EQ(g.Selection(), (TGridRect{1, 4, 1, 4}));  // a plain move drops the selection
}

TEST_F(GridWidgetTest, MouseSelectsCellsHeadersAndResizesInDesign) {
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, At({4, 2}));
  EXPECT_EQ(Cur(), (TGridCell{4, 2}));
  QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::ShiftModifier, At({5, 4}));
  EXPECT_EQ(g.Selection(), (TGridRect{4, 2, 5, 4}));
  // Dragging with the button held extends the selection.
  QTest::mousePress(w->viewport(), Qt::LeftButton, {}, At({1, 1}));
  QMouseEvent move(QEvent::MouseMove, At({2, 2}), w->viewport()->mapToGlobal(At({2, 2})), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->viewport(), &move);
  QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, At({2, 2}));
  EXPECT_EQ(g.Selection(), (TGridRect{1, 1, 2, 2}));
  // A column header selects the whole column.
  const QRect c3 = w->CellScreenRect({3, 1});
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, QPoint(c3.center().x(), 5));
  EXPECT_EQ(g.Selection(), (TGridRect{3, 1, 3, 12}));
  // Dragging the border after column 3 in its header widens it by 30.
  const int before = g.ColWidth(3);
  QTest::mousePress(w->viewport(), Qt::LeftButton, {}, QPoint(c3.right() + 1, 5));
  QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, QPoint(c3.right() + 31, 5));
  EXPECT_EQ(g.ColWidth(3), before + 30);
  w->Undo();
  EXPECT_EQ(g.ColWidth(3), before);
  // With rows 8..9 selected from their headers, the same drag moves the
  // border in those rows only: a column is split at the new border.
  const QRect r8 = w->CellScreenRect({1, 8});
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, QPoint(5, r8.center().y()));
  QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, r8.center().y() + r8.height()));
  ASSERT_EQ(g.Selection(), (TGridRect{1, 8, 6, 9}));
  g.SetText(g.EnsureRange({3, 8, 3, 8}), "c8");
  g.SetText(g.EnsureRange({4, 8, 4, 8}), "d8");
  QTest::mousePress(w->viewport(), Qt::LeftButton, {}, QPoint(c3.right() + 1, 5));
  QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, QPoint(c3.right() + 21, 5));
  EXPECT_EQ(g.MaxCol(), 7);
  EXPECT_EQ(g.RangeAt(4, 8)->text, "c8");  // c8 now reaches over the new column
  EXPECT_EQ(g.RangeAt(5, 8)->text, "d8");
  EXPECT_EQ(g.ColWidth(3), before);
  EXPECT_EQ(g.ColWidth(4), 20);
}

TEST_F(GridWidgetTest, WheelScrollsOneRowAndZoomScalesThePointer) {
  g.SetSize(6, 300);
  w->Relayout();
  QWheelEvent wheel(QPointF(100, 100), w->viewport()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w->viewport(), &wheel);
  EXPECT_EQ(w->View().FirstRow(), 2);
  w->SetZoomFactor(200);
  const QRect r = w->CellScreenRect({1, 4});
  EXPECT_EQ(r.width(), 2 * g.ColWidth(1));
  EXPECT_EQ(w->CellAtPoint(r.center()), (TGridCell{1, 4}));
}

TEST_F(GridWidgetTest, CopyOfATwoByTwoSelectionWithAMergedRange) {
  g.SetSize(6, 12);
  g.MergeCells({1, 8, 2, 8});
  g.SetText(g.RangeAt(1, 8), "A");
  g.SetText(g.EnsureRange({1, 9, 1, 9}), "C");
  g.SetText(g.EnsureRange({2, 9, 2, 9}), "D");
  w->MoveTo(1, 8);
  w->ExtendTo({2, 9});
  Key(Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QStringLiteral("A\t\r\nC\tD"));
  const QByteArray html = data->data(kMimeHtmlFormat);
  EXPECT_TRUE(html.startsWith("Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\n"));
  EXPECT_TRUE(html.contains("EndFragment:" + QByteArray::number(html.size()).rightJustified(6, '0')));
  EXPECT_TRUE(html.contains("colspan=\"2\""));
  EXPECT_TRUE(data->data(kMimeFastGridXml).contains("<fastgrid"));
  EXPECT_FALSE(qvariant_cast<QImage>(data->imageData()).isNull());
}

TEST_F(GridWidgetTest, TypingEditsTheCellAndUndoRestoresIt) {
  w->MoveTo(4, 2);
  QTest::keyClicks(w.get(), "x");
  ASSERT_NE(w->Editor(), nullptr);
  QTest::keyClicks(w->Editor()->Widget(), "yz");
  Key(Qt::Key_Return);
  EXPECT_EQ(w->Editor(), nullptr);
  EXPECT_EQ(g.RangeAt(4, 2)->text, "xyz");
  EXPECT_EQ(Cur(), (TGridCell{4, 4}));  // down, over the hidden row
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(g.RangeAt(4, 2), nullptr);
  // Delete clears the selection; a read-only grid refuses Delete and paste.
  g.SetText(g.EnsureRange({1, 1, 1, 1}), "keep");
  w->MoveTo(1, 1);
  w->SetReadOnly(true);
  Key(Qt::Key_Delete);
  QApplication::clipboard()->setText(QStringLiteral("new"));
  EXPECT_FALSE(w->Paste());
  EXPECT_EQ(g.RangeAt(1, 1)->text, "keep");
  EXPECT_FALSE(w->OpenEditor(QStringLiteral("q")));
  w->SetReadOnly(false);
  EXPECT_TRUE(w->Paste());
  EXPECT_EQ(g.RangeAt(1, 1)->text, "new");
  Key(Qt::Key_Delete);
  EXPECT_EQ(g.RangeAt(1, 1), nullptr);
}

TEST_F(GridWidgetTest, HooksOfTheReportWindow) {
  std::vector<int> keys;
  w->OnKeyCommand = [&](TFastGridWidget&, int key, Qt::KeyboardModifiers) {
    keys.push_back(key);
    return key == Qt::Key_F5;
  };
  TFastGridWidget::TPopupArea area = TFastGridWidget::paCorner;
  TGridCell where;
  w->OnPopupMenu = [&](TFastGridWidget&, TFastGridWidget::TPopupArea a, TGridCell c, const QPoint&) {
    area = a;
    where = c;
  };
  w->MoveTo(1, 1);
  Key(Qt::Key_F5);
  Key(Qt::Key_Right);
  EXPECT_EQ(keys, (std::vector<int>{Qt::Key_F5, Qt::Key_Right}));
  EXPECT_EQ(Cur(), (TGridCell{2, 1}));  // not taken by the hook: the grid moved
  QContextMenuEvent menu(QContextMenuEvent::Mouse, At({4, 7}), w->viewport()->mapToGlobal(At({4, 7})));
  QApplication::sendEvent(w->viewport(), &menu);
  EXPECT_EQ(area, TFastGridWidget::paCell);
  EXPECT_EQ(where, (TGridCell{4, 7}));
  EXPECT_EQ(Cur(), (TGridCell{4, 7}));
}

// A grid without cells (a failed load leaves one) takes keys, clicks and
// paints without doing anything.
TEST(EmptyGridWidget, KeysClicksAndPaintingDoNothing) {
  TFastGrid g;
  g.SetSize(0, 0);
  TFastGridWidget w(g);
  w.resize(300, 200);
  w.show();
  for (int key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Delete, Qt::Key_A})
    QTest::keyClick(&w, static_cast<Qt::Key>(key));
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, QPoint(150, 100));
  QImage shot(w.viewport()->size(), QImage::Format_RGB32);
  w.viewport()->render(&shot);
  EXPECT_EQ(w.Editor(), nullptr);
  EXPECT_FALSE(w.Paste());
  EXPECT_EQ(g.MaxRow(), 0);
}

// Many seeded random keys and clicks on the demo forms in every mode: the
// current cell stays in the grid and inside the selection, the editor is
// always over the current cell, and nothing fails.
TEST(ReportGridWidget, RandomKeysAndClicksKeepTheGridConsistent) {
  const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageUp,
                      Qt::Key_Home, Qt::Key_End, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Escape,
                      Qt::Key_Delete, Qt::Key_1, Qt::Key_Minus, Qt::Key_Comma, Qt::Key_Z, Qt::Key_Space};
  // GRID_SEED explores other sequences by hand; the test runs seed 17.
  std::mt19937 random(qEnvironmentVariableIntValue("GRID_SEED") ? qEnvironmentVariableIntValue("GRID_SEED") : 17);
  for (const char* form : {"F1", "F2", "F3"}) {
    for (TWorkMode mode : {wmWork, wmDesign, wmReferences}) {
      SCOPED_TRACE(std::string(form) + " mode " + std::to_string(mode));
      auto grid = testing::LoadRepGrid(testing::ExamplePath(std::string("forms/") + form + ".vrk"), mode);
      if (mode == wmWork)
        grid->LoadDataFile(testing::ExamplePath(std::string("expected/alfa/") + form + ".vrk"), false);
      TFastGridWidget w(*grid);
      w.resize(500, 260);
      w.show();
      std::string last;
      for (int i = 0; i < 300; ++i) {
        QWidget* target = w.Editor() ? w.Editor()->Widget() : static_cast<QWidget*>(&w);
        const int pick = static_cast<int>(random() % 20);
        if (pick < 17) {
          const auto mods = random() % 4 == 0 ? Qt::ShiftModifier : (random() % 6 == 0 ? Qt::ControlModifier : Qt::NoModifier);
          const int key = keys[random() % std::size(keys)];
          last = std::to_string(key) + " mods " + std::to_string(mods);
          QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
        } else {
          const QPoint at(static_cast<int>(random() % 500), static_cast<int>(random() % 260));
          last = "click " + std::to_string(at.x()) + "," + std::to_string(at.y());
          if (pick == 17) {
            QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, at);
          } else if (pick == 18 && random() % 4 == 0) {
            w.SetZoomFactor(random() % 2 ? 200 : 100);
          } else {
            QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, at);
          }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const TGridCell cur = grid->CurrentCell();
        ASSERT_TRUE(cur.col >= 1 && cur.col <= grid->MaxCol() && cur.row >= 1 && cur.row <= grid->MaxRow());
        ASSERT_TRUE(grid->Selection().Contains(cur.col, cur.row))
            << "step " << i << " pick " << pick << " cur " << cur.col << "," << cur.row << " sel " << grid->Selection().left
            << "," << grid->Selection().top << "-" << grid->Selection().right << "," << grid->Selection().bottom << " " << last;
        if (w.Editor()) {
          ASSERT_EQ(w.Editor()->cell, cur);
        }
      }
      w.EndEdit();
    }
  }
}

// A long form (testdata/ui/long.vrk): header rows 1-2 stay in sight with
// their band colour, automatic and manual page breaks are red lines, and an
// automatic row grows to the text measured with the painter's fonts.
TEST(ReportGridWidget, BandsPageBreaksAndAutomaticHeights) {
  auto grid = testing::LoadRepGrid(testing::FixturePath("long.vrk"), wmDesign);
  TFastGridWidget w(*grid);
  w.resize(700, 500);
  w.show();
  w.SetTrackHeaders(true);
  w.View().ScrollToRow(40);
  w.Relayout();
  QImage shot(w.viewport()->size(), QImage::Format_RGB32);
  w.viewport()->render(&shot);
  const QRect band = w.CellScreenRect({2, 2}).adjusted(3, 3, -3, -3);
  EXPECT_EQ(w.View().FirstRow(), 40);
  EXPECT_GT(testing::ColorShare(shot, band, QColor(0xF0, 0xF0, 0xF0)), 0.7);
  EXPECT_GT(testing::ColorShare(shot, band, QColor(0xC0, 0xC0, 0xC0)), 0.05);  // the silver dots
  ASSERT_EQ(grid->Row(46).page_break, pbAuto);
  const QRect breakLine = w.CellScreenRect({2, 46});
  EXPECT_GT(testing::ColorShare(shot, QRect(breakLine.left() + 4, breakLine.top() - 2, 60, 3), Qt::red, 60), 0.1);

  grid->SetWorkMode(wmWork);
  w.Relayout();
  const std::string text = "Длинный текст, который не помещается в одну строку клетки и переносится по словам";
  grid->SetValue(*RepRangeAt(*grid, 2, 5), text);
  const int needed = TQtTextMetrics(grid->PixelsPerInch())
                         .TextHeight(RepRangeAt(*grid, 2, 5)->Style(), text, grid->ColWidth(2) - 4, true);
  EXPECT_GT(needed, 24);
  EXPECT_EQ(grid->RowHeight(5), needed + 4);
  w.View().ScrollToRow(1);  // row 1 is a band in sight: moving there scrolls nothing
  w.Relayout();
  w.viewport()->render(&shot);
  const QRect cell = w.CellScreenRect({2, 5});
  EXPECT_GT(testing::DarkPixels(shot, QRect(cell.left() + 2, cell.bottom() - 14, cell.width() - 4, 10)), 10);
  // Cells of a zone have their own light grey.
  EXPECT_GT(testing::ColorShare(shot, w.CellScreenRect({4, 7}).adjusted(3, 3, -3, -3), QColor(0xF3, 0xF3, 0xF3), 2), 0.9);
  EXPECT_GT(testing::ColorShare(shot, w.CellScreenRect({4, 10}).adjusted(3, 3, -3, -3), Qt::white, 2), 0.9);
}

// The demo's debtor list (examples, form F2, company alfa): a new line typed
// in by keyboard, Ctrl+A sorts the list by its key, and a read-only grid
// neither edits nor sorts.
TEST(ReportGridWidget, DemoListTypedAndSortedByKeys) {
  auto grid = testing::LoadRepGrid(testing::ExamplePath("forms/F2.vrk"), wmWork);
  grid->LoadDataFile(testing::ExamplePath("expected/alfa/F2.vrk"), false);
  TFastGridWidget w(*grid);
  w.resize(900, 400);
  w.show();
  // Lines 1..3 are rows 5..7; add a fourth after the last and type into it.
  ASSERT_TRUE(grid->RowOperation(roInsertLineAfter, 7));
  w.Relayout();
  w.MoveTo(1, 8);
  QTest::keyClicks(&w, "0");
  ASSERT_NE(w.Editor(), nullptr);
  QTest::keyClicks(w.Editor()->Widget(), "100000001");
  QTest::keyClick(w.Editor()->Widget(), Qt::Key_Tab);
  QTest::keyClicks(&w, "Z");
  QTest::keyClick(w.Editor()->Widget(), Qt::Key_Tab);
  QTest::keyClicks(&w, "1");
  QTest::keyClicks(w.Editor()->Widget(), "2");
  QTest::keyClick(w.Editor()->Widget(), Qt::Key_Return);
  auto key = [&](int row) { return RepRangeAt(*grid, 1, row)->Stored(); };
  EXPECT_EQ(key(8), "0100000001");
  EXPECT_EQ(RepRangeAt(*grid, 3, 8)->Stored(), "12");
  EXPECT_EQ(RepRangeAt(*grid, 2, 8)->Stored(), "Z");

  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);  // sort by "1 str asc"
  EXPECT_EQ(key(5) + " " + key(6) + " " + key(7) + " " + key(8), "0100000001 5003000033 7701000011 7802000022");
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(key(5) + " " + key(8), "7701000011 0100000001");

  grid->ReadOnly = true;
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(key(5), "7701000011");
  w.MoveTo(3, 5);
  QTest::keyClicks(&w, "9");
  EXPECT_EQ(w.Editor(), nullptr);
  EXPECT_EQ(RepRangeAt(*grid, 3, 5)->Stored(), "120");
}

// Button cells run their command on a click; with several commands the
// window's hook (or a popup menu) chooses one.
TEST(ReportGridWidget, ButtonCellsRunTheirCommands) {
  auto grid = testing::LoadRepGrid(testing::FixturePath("editors.vrk"), wmWork);
  TFastGridWidget w(*grid);
  w.resize(500, 300);
  w.show();
  const int rows = grid->MaxRow();
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, w.CellScreenRect({3, 6}).center());
  EXPECT_EQ(grid->MaxRow(), rows + 1);  // a list line was added
  std::vector<std::string> offered, ran;
  w.OnChooseButtonCommand = [&](TFastGridWidget&, TGridCell, const std::vector<std::string>& captions) {
    offered = captions;
    return std::string("Вторая");
  };
  grid->OnCommand = [&](TFastRepGrid&, const TFastRepRange&, const std::string& command) { ran.push_back(command); };
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, w.CellScreenRect({4, 7}).center());
  EXPECT_EQ(offered, (std::vector<std::string>{"Первая", "Вторая"}));
  EXPECT_EQ(ran, (std::vector<std::string>{"cmd2"}));
}

// A report grid in work mode: paste only into value cells, refused on a
// read-only grid and on a static cell.
TEST(ReportGridWidget, PasteGoesIntoValueCellsOnly) {
  auto grid = testing::LoadRepGrid(testing::FixturePath("editors.vrk"), wmWork);
  TFastGridWidget w(*grid);
  w.resize(500, 300);
  w.show();
  QApplication::clipboard()->setText(QStringLiteral("7\t8\r\n"));
  w.MoveTo(1, 6);  // static text
  EXPECT_FALSE(w.Paste());
  w.MoveTo(3, 1);  // integer, then float2
  grid->ReadOnly = true;
  EXPECT_FALSE(w.Paste());
  grid->ReadOnly = false;
  ASSERT_TRUE(w.Paste());
  EXPECT_EQ(RepRangeAt(*grid, 3, 1)->Stored(), "7");
  EXPECT_EQ(grid->StoredValue(*RepRangeAt(*grid, 4, 1)), "8.00");
  w.Undo();
  EXPECT_EQ(RepRangeAt(*grid, 3, 1)->Stored(), "");
}

}  // namespace
}  // namespace vexa
