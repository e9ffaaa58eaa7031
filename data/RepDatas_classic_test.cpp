/*
 * Tests how TDataStorage and TDataForm create, find and drop data. Writes build the form, clone
 * set, clone and table path on demand, while reads never create anything. Names match without
 * regard to case and keep their creation order. A clone number past the count grows the set, but
 * only clones that were touched or hold something become objects. DeleteTable matches table names
 * exactly and drops clones it leaves empty. Saving an unknown form writes no file, and Clear keeps
 * a form's Id, XMLHeader and XMLFooter.
 */
#include "data/RepDatas_classic.h"

#include <gtest/gtest.h>

#include "base/fs_util.h"
#include "data/data_test_util.h"

namespace vexa {
namespace {

TEST(DataStore, EmptyValueOnMissingCellCreatesPathButNoLine) {
  TDataStorage s;
  // An empty value for a cell that does not exist still builds form F1, clone set cs, clone 1 and
  // table T, and marks the clone touched, but it adds no line or column.
  s.SetValue("F1", "cs", 1, "T", 4, 2, "");
  TDataForm* f = s.FormByName("F1", 0, false);
  ASSERT_NE(f, nullptr);
  TDataTable* t = s.GetTable("F1", "cs", 1, "T");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->LineCount(), 0);
  EXPECT_EQ(t->ColCount(0), 0);
  EXPECT_FALSE(f->ClonesetByName("cs", false)->CloneAt(1)->Untouched());
}

TEST(DataStore, ReadingNeverCreates) {
  TDataStorage s;
  // On a store with nothing in it, each query below returns its not-found value ("", nullptr, 0 or
  // -1), and the form count is still 0 afterwards.
  EXPECT_EQ(s.GetValue("F", "", 1, "T", 1, 1), "");
  EXPECT_EQ(s.GetCloneParam("F", "", 1, "p"), "");
  EXPECT_EQ(s.GetCloneParams("F", "", 1), nullptr);
  EXPECT_EQ(s.CloneCount("F", ""), 0);
  EXPECT_EQ(s.FindClone("F", "", "p", ""), -1);
  EXPECT_EQ(s.LineCount("F", "", 1, "T"), 0);
  EXPECT_EQ(s.ColCount("F", "", 1, "T", 1), 0);
  EXPECT_EQ(s.FindLine("F", "", 1, "T", 1, ""), -1);
  EXPECT_EQ(s.FindNextLine("F", "", 1, "T"), -1);
  EXPECT_EQ(s.Forms().Count(), 0);
  s.SetValue("F", "", 1, "T", 1, 1, "v");
  // Clone 2 was never written, so reading it gives "" and leaves the clone count at 1.
  EXPECT_EQ(s.GetValue("F", "", 2, "T", 1, 1), "");
  EXPECT_EQ(s.CloneCount("F", ""), 1);
}

TEST(DataStore, NamesIgnoreCaseAndKeepCreationOrder) {
  TDataStorage s;
  // The first two writes name the form, clone set and table in different letter case, so they land
  // in one form and one clone set; "" and "a" then make clone sets 1 and 2 (indexes start at 0).
  s.SetValue("f1", "\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xB4\xD0\xB5\xD0\xBB", 0, "Tab", 1, 1, "a");  // "Раздел"
  s.SetValue("F1", "\xD0\xA0\xD0\x90\xD0\x97\xD0\x94\xD0\x95\xD0\x9B", 1, "TAB", 1, 2, "b");  // "РАЗДЕЛ"
  s.SetValue("F1", "", 1, "z", 1, 1, "c");
  s.SetValue("F1", "a", 1, "z", 1, 1, "d");
  ASSERT_EQ(s.Forms().Count(), 1);
  TDataForm* f = s.FormByName("F1", 0, false);
  ASSERT_EQ(f->Clonesets().Count(), 3);
  EXPECT_EQ(f->Clonesets().Name(1), "");
  EXPECT_EQ(f->Clonesets().Name(2), "a");
  // The read finds "b" under names that differ from the written ones only in case.
  EXPECT_EQ(s.GetValue("F1", "\xD1\x80\xD0\xB0\xD0\xB7\xD0\xB4\xD0\xB5\xD0\xBB", 1, "tab", 1, 2), "b");
}

TEST(DataStore, CloneNumbering) {
  TDataStorage s;
  // Clone number 0 is stored as clone 1, as the read of clone 1 shows.
  s.SetValue("F", "cs", 0, "T", 1, 1, "one");
  EXPECT_EQ(s.GetValue("F", "cs", 1, "T", 1, 1), "one");
  TDataCloneset* cs = s.FormByName("F", 0, false)->ClonesetByName("cs", false);
  EXPECT_EQ(cs->CloneCount(), 1);
  // With create, CloneByNo(5) raises the count from 1 to 5 without building objects for clones 2
  // to 4.
  TDataClone* five = cs->CloneByNo(5, true);
  EXPECT_EQ(cs->CloneCount(), 5);
  EXPECT_EQ(five, cs->CloneAt(5));
  EXPECT_TRUE(five->Untouched());
  EXPECT_FALSE(five->HasData());
  // Clones 2 to 4 are empty and untouched: nothing to hold, so no objects.
  for (int no = 2; no <= 4; ++no) EXPECT_EQ(cs->CloneAt(no), nullptr) << no;
  // FirstEmptyClone gives 2, the first number with no object; NextClone(1) skips ahead to 5, the
  // next clone that is an object.
  EXPECT_EQ(cs->FirstEmptyClone(), 2);
  EXPECT_EQ(cs->NextClone(1), 5);
  EXPECT_EQ(cs->CloneByNo(7, false), nullptr);
  // A number past kMaxCloneNo raises EDataError even with create.
  EXPECT_THROW(cs->CloneByNo(kMaxCloneNo + 1, true), EDataError);
}

TEST(DataStore, CloneParamsAndFindCloneCompareExactly) {
  TDataStorage s;
  s.SetCloneParam("F", "cs", 1, "Code", "1");
  s.SetCloneParam("F", "cs", 2, "code", "01");
  s.SetCloneParam("F", "cs", 3, "Name", "x");
  // Parameter names match without regard to case ("CODE" finds "code"), but values compare
  // exactly: "01" finds clone 2, "1" finds clone 1, "001" finds nothing.
  EXPECT_EQ(s.FindClone("F", "cs", "CODE", "01"), 2);
  EXPECT_EQ(s.FindClone("F", "cs", "code", "1"), 1);
  EXPECT_EQ(s.FindClone("F", "cs", "code", "001"), -1);
  // An absent parameter reads as "".
  EXPECT_EQ(s.FindClone("F", "cs", "code", ""), 3);
  // Setting a parameter to "" removes it, so clone 1 ends with an empty list.
  s.SetCloneParam("F", "cs", 1, "CODE", "");
  EXPECT_EQ(s.GetCloneParams("F", "cs", 1)->Count(), 0);
  // SetCloneParam marks the clone as touched.
  EXPECT_FALSE(s.FormByName("F", 0, false)->ClonesetByName("cs", false)->CloneAt(3)->Untouched());
}

TEST(DataStore, DeleteTableMatchesCaseAndDropsEmptyClones) {
  TDataStorage s;
  s.SetValue("F", "cs", 1, "t", 1, 1, "a");
  s.SetValue("F", "cs", 2, "T", 1, 1, "c");
  s.SetValue("F", "cs", 3, "T", 1, 1, "d");
  s.SetCloneParam("F", "cs", 3, "p", "parameters keep no clone alive");
  s.SetValue("F", "other", 1, "T", 1, 1, "e");
  // Lookups ignore case: "T" finds the table named "t".
  EXPECT_EQ(s.GetValue("F", "cs", 1, "T", 1, 1), "a");
  TDataForm* f = s.FormByName("F", 0, false);
  // DeleteTable removes tables named exactly "T" in every clone set. Clones 2 and 3 of cs lose
  // their only table and are dropped, so the count of cs falls to 1.
  f->DeleteTable("T");
  EXPECT_EQ(s.CloneCount("F", "cs"), 1);
  EXPECT_EQ(s.GetValue("F", "cs", 1, "T", 1, 1), "a");  // "t" is not "T" here
  EXPECT_EQ(s.CloneCount("F", "other"), 1);               // a clone set keeps its first clone
  EXPECT_EQ(s.GetTable("F", "other", 1, "T"), nullptr);
  // The count falls from 2 to 1, so "CS" matched the clone set named "cs".
  f->DeleteCloneset("CS");
  EXPECT_EQ(f->Clonesets().Count(), 1);
}

TEST(DataStore, SaveOfUnknownFormWritesNothing) {
  std::string dir = testing_util::FreshFolder("unknown-form");
  TDataStorage s;
  s.SetValue("A", "", 1, "T", 1, 1, "x");
  // Form B was never created, so SaveForm produces no file.
  s.SaveForm(dir + "b.xml", "B", "", "", false);
  EXPECT_FALSE(FileExists(dir + "b.xml"));
}

TEST(DataStore, ClearKeepsIdHeaderAndFooter) {
  TDataForm f(0);
  f.Id = "F";
  f.XMLHeader = "<w>";
  f.XMLFooter = "</w>";
  f.FileName = "x.xml";
  f.SetValue("", 1, "T", 1, 1, "v");
  // Clear drops the clone sets and FileName but keeps Id, XMLHeader and XMLFooter.
  f.Clear();
  EXPECT_EQ(f.Clonesets().Count(), 0);
  EXPECT_EQ(f.FileName, "");
  EXPECT_EQ(f.Id, "F");
  EXPECT_EQ(f.XMLHeader, "<w>");
  EXPECT_EQ(f.XMLFooter, "</w>");
}

}  // namespace
}  // namespace vexa
