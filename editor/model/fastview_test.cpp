/*
 * Tests the header level lists of TFastHeaders and the layout of TFastView over a TFastGrid seen
 * through TFastGridViewSource. The fixture builds a view whose client area fits exactly 5 columns
 * and 10 rows. Each test changes the grid or a view setting, then reads back segment indexes,
 * kinds, offsets and sizes. The helpers below filter segments by kind and check that they tile the
 * view without gaps.
 */
#include "editor/model/fastview.h"

#include <gtest/gtest.h>

#include "editor/model/fastgrids.h"

namespace vexa {
namespace {

// With kind 0, picks plain segments (no flags) plus those marked first or last scrolled; otherwise
// picks every segment carrying any bit of `kind`.
std::vector<int> Indexes(const std::vector<TViewSegment>& segs, unsigned kind) {
  std::vector<int> out;
  for (const auto& s : segs) {
    if (kind == 0 ? (s.kind == 0 || (s.kind & (skRowFirst | skRowLast | skColFirst | skColLast)))
                  : (s.kind & kind) != 0)
      out.push_back(s.index);
  }
  return out;
}

// Each segment must start where the previous one ended, beginning at 0, so bands, partial segments
// and the tail leave no gaps or overlaps.
void ExpectContiguous(const std::vector<TViewSegment>& segs) {
  int offset = 0;
  for (const auto& s : segs) {
    EXPECT_EQ(s.offset, offset) << "segment " << s.index;
    offset += s.size;
  }
}

TEST(FastHeaders, ListsFollowInsertsAndDeletes) {
  TFastHeaders h;
  h.SetLevel(1, 1);
  h.SetLevel(2, 1);
  h.SetLevel(10, 2);
  h.SetLevel(40, -1);
  h.SetLevel(2, 3);  // moves to another level
  EXPECT_EQ(h.List(1), std::vector<int>{1});
  EXPECT_EQ(h.List(3), std::vector<int>{2});
  // The expectations imply that inserting 5 rows at row 2 moves rows 2, 10 and 40 to 7, 15 and 45,
  // and that deleting rows 6 to 10 drops row 7 and moves 15 and 45 back to 10 and 40.
  h.Inserted(2, 5);
  EXPECT_EQ(h.List(3), std::vector<int>{7});
  EXPECT_EQ(h.List(2), std::vector<int>{15});
  h.Deleted(6, 10);
  EXPECT_TRUE(h.List(3).empty());
  EXPECT_EQ(h.List(2), std::vector<int>{10});
  EXPECT_EQ(h.List(-1), std::vector<int>{40});
  EXPECT_EQ(h.LevelOf(40), -1);

  TFastHeaders bands;
  for (int r : {1, 2, 5}) bands.SetLevel(r, 1);
  bands.SetLevel(3, 2);   // below the nearest level-1 block: not taken
  bands.SetLevel(8, 2);
  bands.SetLevel(9, 2);
  bands.SetLevel(30, -1);
  bands.SetLevel(31, -1);
  bands.SetLevel(28, -2);
  std::vector<int> lead, trail;
  // Rows 1 and 2 are not adjacent to 5, so only the level-1 block at row 5 and the level-2 rows
  // below it are taken.
  bands.LeadingBands(20, lead);
  EXPECT_EQ(lead, (std::vector<int>{5, 8, 9}));
  bands.TrailingBands(20, trail);
  EXPECT_EQ(trail, (std::vector<int>{28, 30, 31}));  // level -2 below the level -1 band
}

class FastViewTest : public ::testing::Test {
 protected:
  // 10 columns and 100 rows, a 40-pixel row header and 20-pixel column header, no tails. The
  // client area holds 5 columns of 64 and 10 rows of 24. The update lock lays the view out once.
  FastViewTest() : source(grid), view(source) {
    grid.SetSize(10, 100);
    view.BeginUpdate();
    view.SetMargins(40, 20, 0, 0);
    view.SetClientWidth(40 + 64 * 5);
    view.SetClientHeight(20 + 24 * 10);
    view.EndUpdate();
  }
  TFastGrid grid;
  TFastGridViewSource source;
  TFastView view;
};

TEST_F(FastViewTest, HeaderBandsStayInSightAboveTheScrolledRows) {
  grid.SetRowHeaderLevel(1, 1);
  grid.SetRowHeaderLevel(2, 1);
  grid.SetRowHeaderLevel(10, 2);
  view.SetTrackHeaders(true);
  view.ScrollToRow(50);
  EXPECT_EQ(Indexes(view.RowSegments(), skRowLeading), (std::vector<int>{1, 2, 10}));
  EXPECT_EQ(view.FirstRow(), 50);
  EXPECT_EQ(view.LastRow(), 56);  // 10 rows of space, 3 taken by the bands
  ExpectContiguous(view.RowSegments());
  EXPECT_EQ(view.RowSegments().front().kind, static_cast<unsigned>(skRowHeader));
  EXPECT_EQ(view.RowSegments().back().index, kTailIndex);

  view.SetTrackHeaders(false);
  EXPECT_TRUE(Indexes(view.RowSegments(), skRowLeading).empty());
  EXPECT_EQ(view.FirstRow(), 50);
  EXPECT_EQ(view.LastRow(), 59);

  // Bottom bands keep rows of negative levels in sight below.
  grid.SetRowHeaderLevel(90, -1);
  view.SetTrackHeaders(true);
  view.SetBottomBands(true);
  EXPECT_EQ(Indexes(view.RowSegments(), skRowTrailing), std::vector<int>{90});
  // Three leading bands plus one trailing band leave 6 scrolled rows: 50 to 55.
  EXPECT_EQ(view.LastRow(), 55);
}

TEST_F(FastViewTest, FitTheEndAndTheLastIndexesStayReachable) {
  view.ScrollToRow(99);
  // With fit-the-end on, 10 rows fit, so a request for 99 is pulled back to 91 so that row 100
  // ends the view. For columns, 5 fit, so 9 becomes 6.
  EXPECT_EQ(view.FirstRow(), 91);
  EXPECT_EQ(view.LastRow(), 100);
  view.ScrollToColumn(9);
  EXPECT_EQ(view.FirstColumn(), 6);
  EXPECT_EQ(view.LastColumn(), 10);
  view.ShowLastRow(100);
  EXPECT_EQ(view.LastRow(), 100);
  view.ShowLastRow(30);
  EXPECT_EQ(view.LastRow(), 30);
  // Row 30 is placed at the bottom, so the first row is 30 - 10 + 1.
  EXPECT_EQ(view.FirstRow(), 21);
  view.ShowLastColumn(10);
  EXPECT_EQ(view.LastColumn(), 10);

  view.SetFitTheEnd(false);
  view.ScrollToRow(99);
  EXPECT_EQ(view.FirstRow(), 99);
  EXPECT_EQ(view.LastRow(), 100);
}

TEST_F(FastViewTest, PartialSegmentsAndPageMode) {
  // Three full rows plus 10 pixels of row 4, which sits at segment 4 after the header.
  view.SetClientHeight(20 + 24 * 3 + 10);
  EXPECT_EQ(view.LastRow(), 3);
  ASSERT_EQ(Indexes(view.RowSegments(), skRowPartial), std::vector<int>{4});
  const TViewSegment& partial = view.RowSegments()[4];
  EXPECT_EQ(partial.size, 10);
  EXPECT_EQ(partial.full, 24);
  EXPECT_FALSE(view.IsFullyVisible({1, 4}));
  EXPECT_TRUE(view.IsFullyVisible({1, 3}));
  // Columns 1 to 1, rows 2 to 4: no column pixels are cut, and 24 - 10 = 14 pixels of row 4 are
  // cut.
  EXPECT_EQ(view.ScrollOffsets({1, 2, 1, 4}), (std::pair<int, int>{0, 14}));

  view.SetClientHeight(20 + 24 * 10);
  grid.SetRowPageBreak(6, pbManual);
  view.SetPageMode(true);
  EXPECT_EQ(view.LastRow(), 5);  // the page ends before the break
  EXPECT_TRUE(Indexes(view.RowSegments(), skRowPartial).empty());
}

TEST_F(FastViewTest, NarrowWindowKeepsTheBandAndCutsTheColumn) {
  grid.SetColWidth(1, 100);
  for (int r = 1; r <= 100; ++r) grid.EnsureRange({1, r, 1, r})->level = 1;
  view.SetTrackHeaders(true);
  // Column 1 becomes a leading band because every row has a level in it. After the 100-pixel band,
  // 30 pixels remain, so column 3 is cut to 30.
  view.SetClientWidth(40 + 100 + 30);
  view.ScrollToColumn(3);
  EXPECT_EQ(Indexes(view.ColumnSegments(), skColLeading), std::vector<int>{1});
  EXPECT_EQ(Indexes(view.ColumnSegments(), skColPartial), std::vector<int>{3});
  EXPECT_EQ(view.ColumnSegments()[2].size, 30);
  ExpectContiguous(view.ColumnSegments());
}

TEST_F(FastViewTest, HitTestsRectanglesAndWalks) {
  view.ScrollToRow(10);
  view.ScrollToColumn(2);
  EXPECT_EQ(view.CellAt(40 + 64 + 5, 20 + 24 * 2 + 1), (TGridCell{3, 12}));
  EXPECT_EQ(view.CellAt(5, 5), (TGridCell{0, 0}));
  EXPECT_EQ(view.CellAt(10000, 10000), (TGridCell{0, 0}));
  // Column 3 starts at 40 + 64 = 104. Row 12 starts at 20 + 2 * 24 = 68.
  EXPECT_EQ(view.CellRect({3, 12}), (TPixelRect{104, 68, 168, 92}));
  // Off screen: placed by the sizes in between.
  EXPECT_EQ(view.CellRect({1, 8}), (TPixelRect{-24, -28, 40, -4}));
  // The right and bottom ends stretch to the client edges 360 and 260. Row 25 starts 15 rows below
  // row 10.
  EXPECT_EQ(view.CellRect({3, 25}, true, true), (TPixelRect{104, 20 + 24 * 15, 360, 260}));

  int cells = 0;
  view.WalkCells([&](int, int, const TPixelRect&, unsigned) { ++cells; });
  // Without a clip, the walk covers headers and tails too.
  EXPECT_EQ(cells, static_cast<int>(view.ColumnSegments().size() * view.RowSegments().size()));
  std::vector<TGridCell> seen;
  // The clip lies inside cell (3, 12) at 104..168 by 68..92, far enough from its edges that the
  // one-pixel tolerance reaches no neighbour.
  const TPixelRect clip{110, 70, 120, 80};
  view.WalkCells([&](int c, int r, const TPixelRect&, unsigned kind) {
    seen.push_back({c, r});
    EXPECT_EQ(kind, 0u);
  }, &clip);
  EXPECT_EQ(seen, (std::vector<TGridCell>{{3, 12}}));

  const TPixelRect area = view.ScrolledArea();
  EXPECT_EQ(area, (TPixelRect{40, 20, 360, 260}));
}

}  // namespace
}  // namespace vexa
