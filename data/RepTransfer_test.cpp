/*
 * Tests the transfer functions against fixture files. It checks how template markers are read and
 * resolved against a period, runs Transfer with local templates, with templates from a zip or
 * folder place, and into a new file with a given header and footer. It also runs Consolidate over
 * two sources and a missing one, and checks that TransferTable clears its line marks when it
 * throws.
 */
#include "data/RepTransfer.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "data/data_test_util.h"

namespace vexa {
namespace {

using testing_util::FreshFolder;
using testing_util::Slurp;

std::string Dir() { return testing_util::Fixture("transfer/"); }

// The copy lives in a fresh folder, so Transfer rewrites the copy and never the fixture itself.
std::string CopyFixture(const std::string& name, const std::string& dir) {
  EXPECT_TRUE(WriteFileSafely(dir + name, Slurp(Dir() + name)));
  return dir + name;
}

TEST(TransferMarkers, TemplateMarkersAreReadAndResolved) {
  TRefsForm form;
  ReadTemplateMarkers(form, Dir() + "dest.vrk", "", "31.12.2010");
  TRefsCloneSet* unnamed = form.RefsCloneset("", false);
  ASSERT_NE(unnamed, nullptr);
  TTableMarkers* t = unnamed->Table("t", false);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->TableMarkers().size(), 4u);
  // With period "31.12.2010" the resolved key carries 20091231, a date one year earlier.
  const auto* sales = t->FindKey("0001\t@20091231;SALES");
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->line, 1);
  EXPECT_EQ(sales->col, 4);
  // A key that starts with ";" belongs to a "<" marker, whose flag is set.
  const auto* less = t->FindKey(";0300\tv");
  ASSERT_NE(less, nullptr);
  EXPECT_TRUE(less->less);
  TTableMarkers* l = unnamed->Table("L", false);
  ASSERT_NE(l, nullptr);
  // Column 4 is the line-number column, and its list marker entry is empty.
  EXPECT_EQ(l->lineNoCol, 4);
  ASSERT_EQ(l->listMarkers.size(), 6u);
  EXPECT_EQ(l->listMarkers[1], "#code");
  EXPECT_EQ(l->listMarkers[4], "");
  TRefsCloneSet* br = form.RefsCloneset("BR", false);
  ASSERT_NE(br, nullptr);
  EXPECT_EQ(br->paramMarkers.Value("#br"), "code");
  EXPECT_TRUE(br->HasMarkers());
  // A template that cannot be opened gives no markers.
  TRefsForm none;
  ReadTemplateMarkers(none, Dir() + "missing.vrk", "", "31.12.2010");
  // A place that does not exist gives no markers either.
  ReadTemplateMarkers(none, "dest.vrk", Dir() + "no-such-place", "31.12.2010");
  EXPECT_EQ(none.Clonesets().Count(), 0);
}

// Expected state of dest.xml after a transfer from src.xml; the zip, folder and local-file tests
// share it.
void ExpectTransferred(const std::string& destFile) {
  TDataStorage s;
  s.LoadForm("F", destFile, 0, false);
  const testing_util::CellCase cells[] = {
      {"", 1, "T", 1, 4, "123.5"},      // same marker a year apart
      {"", 1, "T", 2, 4, ""},           // an empty source cell empties the destination
      {"", 1, "T", 3, 4, "3.25"},       // "<" sums the earlier lines with the same marker
      {"", 1, "T", 4, 4, "untouched"},  // no source marker
      {"", 1, "L", 1, 1, "B"},
      {"", 1, "L", 1, 2, "Old B"},  // descriptive values of an existing line stay
      {"", 1, "L", 1, 3, "5"},      // its value columns are replaced
      {"", 1, "L", 1, 4, "1"},
      {"", 1, "L", 1, 5, "keep"},  // marked only in the destination
      {"", 1, "L", 2, 1, "A"},
      {"", 1, "L", 2, 2, "Alpha"},
      {"", 1, "L", 2, 3, "12.5"},  // two source lines with one key add up
      {"", 1, "L", 2, 4, "2"},
      {"br", 1, "BT", 1, 1, "8"},
      {"br", 2, "BT", 1, 1, "7"},
  };
  testing_util::ExpectCells(s, "F", cells);
  // The source lines are either merged into the existing line "B" or added as line "A", so two
  // lines remain.
  EXPECT_EQ(s.LineCount("F", "", 1, "L"), 2);
  // The existing clone 1 keeps code "02" and title "Mine"; the source clone with key "01" matches
  // no clone and gets a new clone 2.
  EXPECT_EQ(s.CloneCount("F", "br"), 2);
  EXPECT_EQ(s.GetCloneParam("F", "br", 1, "code"), "02");
  EXPECT_EQ(s.GetCloneParam("F", "br", 1, "title"), "Mine");
  EXPECT_EQ(s.GetCloneParam("F", "br", 2, "code"), "01");
  EXPECT_EQ(s.GetCloneParam("F", "br", 2, "title"), "First");
}

TEST(Transfer, MovesValuesIntoTheNextPeriodThroughTwoTemplates) {
  std::string dir = FreshFolder("transfer");
  std::string dest = CopyFixture("dest.xml", dir);
  Transfer("F", Dir() + "src.vrk", Dir() + "src.xml", "31.12.2009", Dir() + "dest.vrk", dest, "31.12.2010", false,
           "", {"", ""});
  ExpectTransferred(dest);
}

TEST(Transfer, TemplatesFromAZipArchiveOrAFolderPlace) {
  // The template names are bare and resolve inside the zip archive first and the fixture folder
  // second.
  for (const std::string& place : {Dir() + "forms.zip", Dir()}) {
    std::string dir = FreshFolder("transfer-place");
    std::string dest = CopyFixture("dest.xml", dir);
    Transfer("F", "src.vrk", Dir() + "src.xml", "31.12.2009", "dest.vrk", dest, "31.12.2010", false, place);
    ExpectTransferred(dest);
  }
}

TEST(Transfer, UntouchedLastCloneTakesTheFirstNewKey) {
  std::string dir = FreshFolder("transfer-untouched");
  TTransferFiles files{"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<w>", "</w>"};
  // The target file does not exist yet, so the destination starts as an empty form.
  Transfer("G", Dir() + "src.vrk", Dir() + "src.xml", "31.12.2009", Dir() + "dest.vrk", dir + "new.xml",
           "31.12.2010", false, "", files);
  TDataStorage s;
  s.LoadForm("G", dir + "new.xml", 0, false);
  EXPECT_EQ(s.CloneCount("G", "br"), 2);
  EXPECT_EQ(s.GetCloneParam("G", "br", 1, "code"), "01");
  EXPECT_EQ(s.GetCloneParam("G", "br", 2, "code"), "02");
  EXPECT_EQ(s.GetValue("G", "br", 2, "BT", 1, 1), "8");
  TDataForm* f = s.FormByName("G", 0, false);
  EXPECT_EQ(f->Id, "G");
  // XMLHeader holds only the elements before <form>, so the XML declaration written with the
  // header is not part of it.
  EXPECT_EQ(f->XMLHeader, "<w>");
  EXPECT_EQ(f->XMLFooter, "</w>");
}

TEST(Transfer, ConsolidationAddsUpSources) {
  std::string dir = FreshFolder("consolidate");
  std::string dest = CopyFixture("sumdest.xml", dir);
  // missing.xml cannot be opened and adds nothing.
  Consolidate("F", Dir() + "cons.vrk", "31.12.2009", Dir() + "s1.xml," + Dir() + "s2.xml," + Dir() + "missing.xml",
              dest, false, "");
  TDataStorage s;
  s.LoadForm("F", dest, 0, false);
  // Table T carries markers, so its old contents were deleted before the sources were added.
  EXPECT_EQ(s.GetValue("F", "", 1, "T", 1, 1), "3.5");
  EXPECT_EQ(s.GetValue("F", "", 1, "T", 2, 1), "");
  EXPECT_EQ(s.GetValue("F", "", 1, "L", 1, 1), "X");
  EXPECT_EQ(s.GetValue("F", "", 1, "L", 1, 2), "4");
  EXPECT_EQ(s.GetValue("F", "", 1, "L", 2, 1), "Y");
  EXPECT_EQ(s.GetValue("F", "", 1, "L", 2, 2), "2");
  EXPECT_EQ(s.LineCount("F", "", 1, "L"), 2);
  // Table Other has no markers and keeps its value.
  EXPECT_EQ(s.GetValue("F", "", 1, "Other", 1, 1), "kept");
}

TEST(Transfer, TableTransferClearsMarksWhenInterrupted) {
  TDataTable dest, src;
  TTableMarkers dm, sm;
  dm.listMarkers = {"", "#k", "@v"};
  sm.listMarkers = {"", "#k", "@v"};
  src.SetValue(1, 1, "a");
  src.SetValue(1, 2, "1");
  src.SetValue(2, 1, "b");
  src.SetValue(2, 2, "2");
  src.SetValue(3, 1, "a");
  src.SetValue(3, 2, "3");
  src.SetValue(4, kMaxDataColumn, "x");
  sm.listMarkers.resize(kMaxDataColumn + 1);
  sm.listMarkers[kMaxDataColumn] = "@big";
  dm.listMarkers.resize(kMaxDataColumn + 2);
  dm.listMarkers[kMaxDataColumn + 1] = "@big";  // a column no table can hold
  EXPECT_THROW(TransferTable(dest, dm, src, sm, false), EDataError);
  // The guard cleared the marks despite the exception, while the values already written stay.
  EXPECT_FALSE(dest.IsLineMarked(1));
  EXPECT_EQ(dest.GetValue(1, 2), "4");
}

}  // namespace
}  // namespace vexa
