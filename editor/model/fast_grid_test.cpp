// Model rules of TFastGrid: undo log, structural operations, current cell
// and selection, style editing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "editor/model/fastgrids.h"
#include "editor/model/test_support.h"

namespace vexa {
namespace {

using testing::DumpModel;

// Builds the common fixture with the log disabled, so setup leaves no undo entries, and re-enables
// it at the end so each test starts from an empty log. The grid is 8 columns by 12 rows, and
// columns 1..3 hold "column:row" text, e.g. column 2 of row 5 reads "2:5".
void FillSample(TFastGrid& g) {
  g.SetUndoLogEnabled(false);
  g.SetSize(8, 12);
  for (int r = 1; r <= 12; ++r) {
    for (int c = 1; c <= 3; ++c) g.SetText(g.EnsureRange({c, r, c, r}), std::to_string(c) + ":" + std::to_string(r));
  }
  g.SetRowHeight(3, 30);
  g.SetRowHeight(4, 40);
  g.SetRowHeight(5, 50);
  // Row 4 carries header level 1, which the tests later expect in RowHeaders().List(1).
  g.SetRowHeaderLevel(4, 1);
  g.SetColWidth(2, 90);
  g.ChangeRangeStyle(g.RangeAt(2, 4), [](TFastStyle& s) { s.font.style = fsBold; });
  g.ChangeRangeStyle(g.RangeAt(3, 5), [](TFastStyle& s) { s.bg_color = 0xFF; });
  // Rects read left, top, right, bottom: this block spans columns 4..6 of rows 6..7, and its
  // anchor cell (4, 6) gets the text.
  g.MergeCells({4, 6, 6, 7});
  g.SetText(g.RangeAt(4, 6), "merged");
  g.SetUndoLogEnabled(true);
}

// Each operation must change the dump, be fully reverted by one Undo and leave nothing more to
// undo. Undoing moves the log position without adding or dropping entries, so the log size stays
// the same.
TEST(FastGridUndo, EveryOperationIsUndoneByOneUndo) {
  struct Op {
    const char* name;
    std::function<void(TFastGrid&)> run;
  };
  // The list covers edge cases too: deleting the last rows, deleting through the merged block at
  // rows 6..7, and inserting past the end, which appends rows 13..14.
  const Op ops[] = {
      {"delete rows 3..5", [](TFastGrid& g) { g.DeleteRows(5, 3); }},
      {"delete the last rows", [](TFastGrid& g) { g.DeleteRows(11, 12); }},
      {"delete rows through a merged block", [](TFastGrid& g) { g.DeleteRows(7, 8); }},
      {"delete columns", [](TFastGrid& g) { g.DeleteCols(2, 4); }},
      {"insert rows inside", [](TFastGrid& g) { g.InsertRows(7, 3); }},
      {"insert rows after the end", [](TFastGrid& g) { g.InsertRows(99, 2); }},
      {"insert columns", [](TFastGrid& g) { g.InsertCols(5, 2); }},
      {"column width", [](TFastGrid& g) { g.SetColWidth(2, 10); }},
      {"row height", [](TFastGrid& g) { g.SetRowHeight(3, 99); }},
      {"hide a column", [](TFastGrid& g) { g.SetColVisible(2, false); }},
      {"hide a row", [](TFastGrid& g) { g.SetRowVisible(3, "0"); }},
      {"text", [](TFastGrid& g) { g.SetText(g.RangeAt(1, 1), "changed"); }},
      {"style", [](TFastGrid& g) { g.ChangeRangeStyle(g.RangeAt(1, 2), [](TFastStyle& s) { s.halign = 2; }); }},
      {"merge", [](TFastGrid& g) { g.MergeCells({1, 2, 2, 3}); }},
      {"unmerge", [](TFastGrid& g) { g.UnmergeCells({4, 6, 4, 6}); }},
      {"borders", [](TFastGrid& g) { g.SetBorders({1, 1, 5, 8}, 1); }},
      {"clear", [](TFastGrid& g) { g.ClearRect({1, 2, 3, 4}); }},
      {"split a column", [](TFastGrid& g) { g.SplitColumn(2); }},
      {"split a row", [](TFastGrid& g) { g.SplitRow(6); }},
      {"apply a style",
       [](TFastGrid& g) {
         auto group = g.NewGroup({1, 1, 7, 3});
         group->edited->valign = 3;
         g.ApplyStyle(*group);
       }},
  };
  for (const auto& op : ops) {
    TFastGrid g;
    FillSample(g);
    const std::string before = DumpModel(g);
    op.run(g);
    EXPECT_NE(DumpModel(g), before) << op.name;
    const size_t entries = g.UndoLog().size();
    g.Undo();
    EXPECT_FALSE(g.CanUndo()) << op.name;
    EXPECT_EQ(testing::DiffLines(DumpModel(g), before), "") << op.name;
    EXPECT_EQ(g.UndoLog().size(), entries) << op.name << ": undoing recorded";
  }
}

// DeleteRows(3, 5) stores from = 3 in a and the count 5 - 3 + 1 = 3 in b. Afterwards row 3 is the
// former row 6, with default height 24 and text "1:6".
TEST(FastGridUndo, DeletingRowsRecordsOneEntryAndRestoresRowsCellsAndStyles) {
  TFastGrid g;
  FillSample(g);
  const std::string before = DumpModel(g);
  g.DeleteRows(3, 5);
  ASSERT_EQ(g.UndoLog().size(), 1u);
  EXPECT_EQ(g.UndoLog()[0].code, "RD");
  EXPECT_EQ(g.UndoLog()[0].a, 3);
  EXPECT_EQ(g.UndoLog()[0].b, 3);
  EXPECT_EQ(g.RowHeight(3), 24);
  EXPECT_EQ(g.RangeAt(1, 3)->text, "1:6");
  // Undo must also restore row heights, the bold style of (2, 4) and the header level of row 4,
  // not only the cells.
  g.Undo();
  EXPECT_EQ(DumpModel(g), before);
  EXPECT_EQ(g.RowHeight(5), 50);
  EXPECT_EQ(g.RangeAt(2, 4)->Style().font.style, fsBold);
  EXPECT_EQ(g.RowHeaders().List(1), std::vector<int>{4});
  EXPECT_FALSE(g.CanUndo());
  g.Undo();  // an empty log does nothing
  EXPECT_EQ(DumpModel(g), before);
}

TEST(FastGridUndo, GroupsAndTheDiscardedTail) {
  TFastGrid g;
  FillSample(g);
  const std::string before = DumpModel(g);
  g.BeginUndoGroup();
  g.InsertRows(4, 1);
  for (int r = 5; r <= 8; ++r) g.SetText(g.RangeAt(1, r), "renumbered " + std::to_string(r));
  g.BeginUndoGroup();  // nested groups undo with the outer one
  g.SetColWidth(1, 5);
  g.EndUndoGroup();
  g.EndUndoGroup();
  // The outer group's start and end markers frame the log, and one Undo reverts the inserted row,
  // the four texts and the width together.
  EXPECT_EQ(g.UndoLog().front().code, kUndoGroupStart);
  EXPECT_EQ(g.UndoLog().back().code, kUndoGroupEnd);
  g.Undo();
  EXPECT_EQ(DumpModel(g), before);
  EXPECT_FALSE(g.CanUndo());

  // A new change after two undos discards the two undone entries.
  g.SetText(g.RangeAt(1, 1), "a");
  g.SetText(g.RangeAt(1, 1), "b");
  g.SetText(g.RangeAt(1, 1), "c");
  ASSERT_EQ(g.UndoLog().size(), 3u);  // the undone group went with the first change
  g.Undo();
  g.Undo();
  EXPECT_EQ(g.RangeAt(1, 1)->text, "a");
  // After two undos the position sits on "a". This new change drops the "b" and "c" entries, which
  // leaves "a" and the width.
  g.SetColWidth(3, 33);
  EXPECT_EQ(g.UndoLog().size(), 2u);
  EXPECT_EQ(g.UndoLog().back().code, "CW");
  g.Undo();
  g.Undo();
  EXPECT_EQ(DumpModel(g), before);

  // An empty group leaves nothing; a disabled log records nothing.
  g.BeginUndoGroup();
  g.EndUndoGroup();
  // After the undos above the position is -1, and the empty group leaves it there.
  EXPECT_EQ(g.UndoPosition(), -1);
  g.SetUndoLogEnabled(false);
  g.SetColWidth(3, 44);
  EXPECT_FALSE(g.CanUndo());
}

// A clone must match the dump, selection, header lists and grid id, and start with an empty undo
// log. Edits on either side must not reach the other, and the clone must keep working after its
// source is destroyed.
TEST(FastGridCopy, TheCopyHoldsTheSameModelAndGoesItsOwnWay) {
  auto original = std::make_unique<TFastGrid>();
  TFastGrid& g = *original;
  FillSample(g);
  g.AddZone({1, 1, 2, 2});
  g.SetSelection({2, 3, 3, 4});
  g.SetText(g.RangeAt(1, 1), "with undo");
  const std::string before = DumpModel(g);
  const std::unique_ptr<TFastGrid> copy = g.Clone();
  EXPECT_EQ(testing::DiffLines(DumpModel(*copy), before), "");
  EXPECT_EQ(copy->Selection(), g.Selection());
  EXPECT_EQ(copy->RowHeaders().List(1), std::vector<int>{4});
  EXPECT_EQ(copy->GridId(), g.GridId());
  EXPECT_FALSE(copy->CanUndo());
  // The copy's ranges use entries of its own style table.
  copy->ForEachRange([&](TFastRange& r) {
    bool own = false;
    // Compares addresses: the range's style must be one of the copy's own table entries, not an
    // equal style of the original.
    for (size_t i = 0; i < copy->StyleCount(); ++i) own = own || &copy->StyleAt(i) == &r.Style();
    EXPECT_TRUE(own && r.Style().shared) << r.text;
  });

  // What either side does leaves the other alone.
  g.DeleteRows(3, 5);
  g.MergeCells({1, 1, 2, 2});
  g.ChangeRangeStyle(g.RangeAt(4, 6), [](TFastStyle& s) { s.bg_color = 0x00FF00; });
  g.SetColWidth(2, 11);
  EXPECT_EQ(testing::DiffLines(DumpModel(*copy), before), "");
  const std::string edited = DumpModel(g);
  // After InsertRows(1, 2) the merged block moves from rows 6..7 to rows 8..9, so (4, 8) is its
  // anchor. The three edits are then undone one by one.
  copy->InsertRows(1, 2);
  copy->SetText(copy->RangeAt(4, 8), "copy");
  copy->UnmergeCells({4, 8, 4, 8});
  EXPECT_EQ(DumpModel(g), edited);
  copy->Undo();
  copy->Undo();
  copy->Undo();
  EXPECT_EQ(testing::DiffLines(DumpModel(*copy), before), "");
  // The copy outlives its original.
  original.reset();
  EXPECT_EQ(DumpModel(*copy), before);
}

// A row class without a copy of its own.
class TTaggedRow : public TFastRow {
 public:
  int tag = 7;
};

// Rows come from TTaggedRow through NewRow. The test expects Clone on this class to throw
// std::logic_error and to leave the grid as it was.
class TTaggedGrid : public TFastGrid {
 public:
  // In a derived constructor, virtual calls reach this class's overrides, which they cannot do
  // while the TFastGrid constructor runs.
  TTaggedGrid() { Clear(); }
  std::unique_ptr<TFastRow> NewRow() const override { return std::make_unique<TTaggedRow>(); }
  std::unique_ptr<TFastGrid> Clone() const override {
    CheckCloneClass(typeid(TTaggedGrid));
    auto copy = std::make_unique<TTaggedGrid>();
    copy->CopyGridFrom(*this);
    return copy;
  }
};

// Adds nothing and inherits Clone; the test expects that Clone to throw std::logic_error as well.
class TPlainDerivedGrid : public TFastGrid {};

TEST(FastGridCopy, AClassThatWouldLoseWhatItAddsRefusesTheCopy) {
  TTaggedGrid tagged;
  const std::string before = DumpModel(tagged);
  EXPECT_THROW(tagged.Clone(), std::logic_error);
  EXPECT_EQ(DumpModel(tagged), before);
  TPlainDerivedGrid derived;
  EXPECT_THROW(derived.Clone(), std::logic_error);
}

TEST(FastGridStructure, InsertAndDeleteMoveRanges) {
  TFastGrid g;
  g.SetSize(6, 10);
  g.SetRowHeight(4, 33);
  g.SetRowHeaderLevel(4, 2);
  g.SetRowPageBreak(4, pbManual);
  TFastRange* tall = g.EnsureRange({1, 3, 2, 6});
  TFastRange* below = g.EnsureRange({3, 8, 3, 8});
  // Inserting two rows at 4 stretches the range over rows 3..6 to rows 3..8 and pushes the one at
  // row 8 to row 10. The new rows copy row 4's height and header level 2, so level 2 becomes {4,
  // 5, 6} once the old row 4 moves to 6.
  g.InsertRows(4, 2);
  EXPECT_EQ(tall->rect, (TGridRect{1, 3, 2, 8}));
  EXPECT_EQ(below->rect, (TGridRect{3, 10, 3, 10}));
  EXPECT_EQ(g.Row(4).height, 33);  // copied from the row that was at 4 ...
  EXPECT_EQ(g.Row(4).page_break, pbNone);  // ... but not its page break
  EXPECT_EQ(g.RowHeaders().List(2), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(g.RangeAt(2, 8), tall);
  for (int r = 1; r <= g.MaxRow(); ++r) EXPECT_EQ(g.Row(r).number, r);

  // Rows 2..4 are deleted from the range over rows 3..8, which keeps 0 rows above and 4 below, so
  // it becomes rows 2..5. Header rows 5 and 6 drop to 2 and 3, and row 4 goes.
  g.DeleteRows(2, 4);
  EXPECT_EQ(tall->rect, (TGridRect{1, 2, 2, 5}));
  EXPECT_EQ(g.RowHeaders().List(2), (std::vector<int>{2, 3}));
  // Columns 1..2 lose column 1 and shrink to column 1. Deleting that column again leaves the range
  // no column, so it is destroyed.
  g.DeleteCols(1, 1);
  EXPECT_EQ(tall->rect, (TGridRect{1, 2, 1, 5}));
  g.DeleteCols(1, 1);
  EXPECT_EQ(g.RangeAt(1, 2), nullptr);  // its last column went
  EXPECT_EQ(g.MaxCol(), 4);

  g.SetSize(2, 3);
  EXPECT_EQ(g.MaxRow(), 3);
  g.SetSize(0, 0);
  g.SetSize(3, 3);
  EXPECT_EQ(g.RangeAt(1, 1), nullptr);
}

TEST(FastGridStructure, MergeKeepsAgreeingOuterLinesAndUnmergeMovesThem) {
  TFastGrid g;
  // Kind 0 draws the outline, so the block starts with kind 1 black lines on all its outer edges.
  // Then (2, 1) alone gets a top line coloured 255.
  g.SetBorders({1, 1, 2, 2}, 0);
  g.ChangeRangeStyle(g.RangeAt(2, 1), [](TFastStyle& s) { s.border_color[edTop] = 255; });
  g.SetText(g.RangeAt(1, 1), "keep");
  g.MergeCells({1, 1, 2, 2});
  const TFastRange* m = g.RangeAt(2, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rect, (TGridRect{1, 1, 2, 2}));
  EXPECT_EQ(m->text, "keep");
  EXPECT_EQ(m->Style().border[edLeft], 1);
  EXPECT_EQ(m->Style().border[edRight], 1);
  EXPECT_EQ(m->Style().border[edBottom], 1);
  EXPECT_EQ(m->Style().border[edTop], 0);  // the top colours disagree

  // Unmerging shrinks the range to (1, 1) and clears its own right line. The outer right line goes
  // onto column 2 and the bottom line onto row 2.
  g.UnmergeCells({2, 2, 2, 2});
  EXPECT_EQ(g.RangeAt(1, 1)->rect, (TGridRect{1, 1, 1, 1}));
  EXPECT_EQ(g.RangeAt(1, 1)->Style().border[edRight], 0);
  EXPECT_EQ(g.RangeAt(2, 1)->Style().border[edRight], 1);
  EXPECT_EQ(g.RangeAt(2, 2)->Style().border[edBottom], 1);
  EXPECT_EQ(g.RangeAt(1, 2)->Style().border[edBottom], 1);

  // Merging widens to every range it touches.
  g.MergeCells({3, 3, 4, 4});
  g.MergeCells({2, 2, 3, 3});
  EXPECT_EQ(g.RangeAt(2, 2)->rect, (TGridRect{2, 2, 4, 4}));
}

// Runs each kind on a 3 by 3 rect. Cells are written column, row. Kind 6 is checked on lines first
// drawn with kind 1.
TEST(FastGridStructure, SetBordersKinds) {
  struct Case {
    int which;
    TGridCell cell;
    uint8_t expected[4];  // left, top, right, bottom
  };
  const Case cases[] = {
      {0, {1, 1}, {1, 1, 0, 0}}, {0, {2, 2}, {0, 0, 0, 0}}, {0, {3, 3}, {0, 0, 1, 1}},
      {1, {2, 2}, {1, 1, 1, 1}}, {2, {2, 1}, {0, 1, 0, 0}}, {7, {2, 3}, {0, 0, 0, 1}},
      {3, {1, 2}, {1, 0, 0, 0}}, {8, {3, 2}, {0, 0, 1, 0}}, {5, {1, 1}, {0, 0, 1, 1}},
      {4, {2, 2}, {0, 1, 0, 1}}, {9, {2, 2}, {1, 0, 1, 0}}, {6, {1, 1}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TFastGrid g;
    if (c.which == 6) g.SetBorders({1, 1, 3, 3}, 1);
    g.SetBorders({1, 1, 3, 3}, c.which);
    const TFastStyle& s = g.RangeAt(c.cell.col, c.cell.row)->Style();
    for (int e = 0; e < 4; ++e) EXPECT_EQ(s.border[e], c.expected[e]) << "kind " << c.which << " edge " << e;
  }
}

// Width 65 splits into 65 / 2 = 32 and 33. The range ending on column 2 is widened to column 3.
// The range starting there already crossed the new column 3, so the insert grew it to column 4.
TEST(FastGridStructure, SplitHalvesSizesAndWidensRangesEndingThere) {
  TFastGrid g;
  g.SetColWidth(2, 65);
  TFastRange* ending = g.EnsureRange({1, 1, 2, 1});
  TFastRange* starting = g.EnsureRange({2, 2, 3, 2});
  g.SplitColumn(2);
  EXPECT_EQ(g.ColWidth(2), 32);
  EXPECT_EQ(g.ColWidth(3), 33);
  EXPECT_EQ(ending->rect, (TGridRect{1, 1, 3, 1}));
  EXPECT_EQ(starting->rect, (TGridRect{2, 2, 4, 2}));
  g.SetSelection({1, 5, 1, 6}, true);
  // With rows 5..6 selected, -1 splits both, the bottom one first. Each 24-pixel row yields two
  // rows of 12, and the 256 rows become 258.
  g.SplitRow(-1);
  EXPECT_EQ(g.RowHeight(5), 12);
  EXPECT_EQ(g.RowHeight(7), 12);
  EXPECT_EQ(g.MaxRow(), 258);
}

// Every case uses the same layout: rows 3 and 10 and column 2 hidden, plus a merged block over
// columns 4..6 of rows 5..6. Cells are written column, row.
TEST(FastGridSelection, MoveToRules) {
  struct Case {
    const char* name;
    TGridCell from, to, expected;
  };
  const Case cases[] = {
      {"over a hidden row", {1, 2}, {1, 3}, {1, 4}},
      {"up over a hidden row", {1, 4}, {1, 3}, {1, 2}},
      {"over a hidden column", {1, 1}, {2, 1}, {3, 1}},
      {"hidden last row goes back", {1, 8}, {1, 10}, {1, 9}},
      {"clipped into the grid", {1, 1}, {99, -5}, {8, 1}},
      {"out of a merged range to the right", {4, 5}, {5, 5}, {7, 5}},
      {"out of a merged range down", {4, 5}, {4, 6}, {4, 7}},
      {"into a merged range lands on its anchor", {4, 7}, {5, 6}, {4, 5}},
  };
  for (const auto& c : cases) {
    TFastGrid g;
    g.SetSize(8, 10);
    g.SetRowVisible(3, "0");
    g.SetRowVisible(10, "0");
    g.SetColVisible(2, false);
    g.MergeCells({4, 5, 6, 6});
    g.MoveTo(c.from.col, c.from.row);
    g.MoveTo(c.to.col, c.to.row);
    EXPECT_EQ(g.CurrentCell(), c.expected) << c.name;
    EXPECT_EQ(g.Selection(), g.CellRect(c.expected.col, c.expected.row)) << c.name;
  }
}

// The first rect touches the block over rows 1..3 and grows to rows 1..4. That reaches the block
// at row 4, so it grows to column 5. Exact selections and whole rows are not widened. Every call
// fires the event, four in all.
TEST(FastGridSelection, SetSelectionWidensToMergedRanges) {
  TFastGrid g;
  g.SetSize(10, 10);
  g.MergeCells({2, 1, 3, 3});
  g.MergeCells({3, 4, 5, 4});
  int fired = 0;
  g.OnSelectionChanged = [&](TFastGrid&, const TGridRect&, TGridCell) { ++fired; };
  g.SetSelection({1, 3, 3, 4});  // touches both: the second widens further
  EXPECT_EQ(g.Selection(), (TGridRect{1, 1, 5, 4}));
  g.SetSelection({3, 4, 1, 3}, true);
  EXPECT_EQ(g.Selection(), (TGridRect{1, 3, 3, 4}));
  g.SetSelection({1, 2, 10, 2});  // whole rows stay as they are
  EXPECT_EQ(g.Selection(), (TGridRect{1, 2, 10, 2}));
  g.SetSelection({-3, 0, 40, 40});
  EXPECT_EQ(g.Selection(), (TGridRect{1, 1, 10, 10}));
  EXPECT_EQ(fired, 4);
}

TEST(FastGridStyles, SharedTableAndGroups) {
  TFastGrid g;
  g.SetSize(4, 4);
  auto bold = g.DefaultStyle().Clone();
  bold->font.style = fsBold;
  // Equal styles resolve to one table entry: the default plus bold makes two entries, and bolding
  // (1, 1) points it at that same entry.
  const TFastStyle* entry = g.FindOrAddStyle(bold->Clone());
  EXPECT_EQ(g.FindOrAddStyle(std::move(bold)), entry);  // no second equal entry
  EXPECT_EQ(g.StyleCount(), 2u);
  EXPECT_TRUE(entry->shared);

  g.ChangeRangeStyle(g.EnsureRange({1, 1, 1, 1}), [](TFastStyle& s) { s.font.style = fsBold; });
  EXPECT_EQ(&g.RangeAt(1, 1)->Style(), entry);

  // A group changes only the fields that were edited.
  auto group = g.NewGroup({1, 1, 2, 2});
  group->edited->halign = 3;
  g.ApplyStyle(*group);
  // (1, 1) keeps its bold font and (2, 2) keeps the default one. Both get halign 3, and the
  // group's original is brought level with edited.
  EXPECT_EQ(g.RangeAt(1, 1)->Style().font.style, fsBold);
  EXPECT_EQ(g.RangeAt(1, 1)->Style().halign, 3);
  EXPECT_EQ(g.RangeAt(2, 2)->Style().font.style, 0);
  EXPECT_EQ(g.RangeAt(2, 2)->Style().halign, 3);
  EXPECT_TRUE(group->original->Equals(*group->edited));
  EXPECT_EQ(g.UndoLog().back().code, "PR");

  // Editing back to the default creates no ranges for empty cells.
  auto reset = g.NewGroup({3, 3, 4, 4});
  reset->edited->halign = 0;
  g.ApplyStyle(*reset);
  EXPECT_EQ(g.RangeAt(3, 3), nullptr);
}

}  // namespace
}  // namespace vexa
