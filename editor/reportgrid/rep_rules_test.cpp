// Sorting, conditions, the clone filter and dictionary maps.
#include <gtest/gtest.h>

#include "editor/reportgrid/rep_conditions.h"
#include "editor/reportgrid/rep_dict_map.h"
#include "editor/reportgrid/rep_sorting.h"

namespace vexa {
namespace {

// Maps the indexes that SortOrder returns to the items' old numbers, so each expectation lists old
// numbers in their sorted order.
std::vector<int> SortedNumbers(const std::string& sortby, const std::vector<TSortItem>& items) {
  std::vector<int> numbers;
  for (size_t i : SortOrder(ParseSortBy(sortby), items)) numbers.push_back(items[i].oldNumber);
  return numbers;
}

TEST(RepSorting, KeysAreParsed) {
  auto keys = ParseSortBy("2 num desc,inn STR, 3 Date ASC,4");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].key, "2");
  EXPECT_EQ(keys[0].kind, TSortKey::Number);
  EXPECT_TRUE(keys[0].descending);
  EXPECT_EQ(keys[1].kind, TSortKey::Text);
  EXPECT_EQ(keys[2].kind, TSortKey::Date);
  EXPECT_FALSE(keys[2].descending);
  EXPECT_EQ(keys[3].kind, TSortKey::Text);
  EXPECT_FALSE(keys[3].descending);
}

TEST(RepSorting, NumbersDescendingAreStable) {
  // «2 num desc»: numerically, equal keys keep their order.
  std::vector<TSortItem> items = {
      {{"5"}, 1}, {{"10"}, 2}, {{"5"}, 3}, {{"-20"}, 4}, {{""}, 5}, {{"9,5"}, 6}, {{"-3"}, 7}};
  // Descending gives 10, then "9,5" read as 9.5, then the two 5s still in old order 1 before 3,
  // then empty as 0, then -3 and -20. Ascending also keeps 1 before 3.
  EXPECT_EQ(SortedNumbers("2 num desc", items), (std::vector<int>{2, 6, 1, 3, 5, 7, 4}));
  EXPECT_EQ(SortedNumbers("2 num", items), (std::vector<int>{4, 7, 5, 1, 3, 6, 2}));
}

TEST(RepSorting, TextDatesAndSeveralKeys) {
  std::vector<TSortItem> text = {{{"б"}, 1}, {{"А"}, 2}, {{"а"}, 3}, {{"Б"}, 4}};
  // Case is ignored, so each pair of equal letters keeps its old order.
  EXPECT_EQ(SortedNumbers("1 str", text), (std::vector<int>{2, 3, 1, 4}));
  std::vector<TSortItem> dates = {
      {{"01.02.2016"}, 1}, {{"31.12.2015"}, 2}, {{"bad"}, 3}, {{"1.1.2016"}, 4}};
  // "1.1.2016" parses despite its single digits, and "bad" is not a date, so it sorts last as
  // text.
  EXPECT_EQ(SortedNumbers("1 date", dates), (std::vector<int>{2, 4, 1, 3}));
  std::vector<TSortItem> two = {{{"x", "1"}, 1}, {{"y", "2"}, 2}, {{"x", "3"}, 3}};
  // Both x lines tie on the first key, and the second key, descending, puts 3 before 1.
  EXPECT_EQ(SortedNumbers("1 str asc,2 float desc", two), (std::vector<int>{3, 1, 2}));
  TSortKey key;
  ASSERT_TRUE(ColumnSortKey("sort_col_dat_desc", 4, key));
  EXPECT_EQ(key.key, "4");
  EXPECT_EQ(key.kind, TSortKey::Date);
  EXPECT_TRUE(key.descending);
  // A name without a kind suffix is not a column sort command.
  EXPECT_FALSE(ColumnSortKey("sort_col", 4, key));
}

TEST(RepConditions, RowVisibility) {
  TConditionList list;
  EXPECT_TRUE(RowConditionsHold("1", list, false));
  // A "0" condition never holds, even with the third argument true.
  EXPECT_FALSE(RowConditionsHold("0", list, true));
  // "$hide_empty" hides only once it is in the list, and only empty rows.
  EXPECT_TRUE(RowConditionsHold("$hide_empty", list, false));
  list.Add("$hide_empty");
  EXPECT_FALSE(RowConditionsHold("$hide_empty", list, false));
  EXPECT_TRUE(RowConditionsHold("$hide_empty", list, true));
  EXPECT_FALSE(RowConditionsHold("vid 2; $hide_empty", list, true));
  // The entry is added in upper case, yet it satisfies the lower-case condition.
  list.Add("VID 2");
  EXPECT_TRUE(RowConditionsHold("vid 2; $hide_empty", list, true));
  list.Add("vid 2");
  list.Remove("vid 2");
  EXPECT_TRUE(list.Contains("vid 2"));  // one entry per cell that added it
  list.Remove("vid 2");
  EXPECT_FALSE(RowConditionsHold("vid 2", list, true));
}

TEST(RepConditions, CloneFilter) {
  // The text splits at '=' into a name and a value. The name matches whatever its case, but the
  // value must match exactly, so "0123" differs from "123".
  TCloneFilter f = TCloneFilter::Parse("inn=123");
  EXPECT_TRUE(f.IsSet());
  EXPECT_EQ(f.name, "inn");
  EXPECT_EQ(f.value, "123");
  EXPECT_TRUE(f.MatchesLine("INN=123"));
  EXPECT_FALSE(f.MatchesLine("inn=0123"));
  TCloneFilter hide = TCloneFilter::Parse("inn=");
  // An empty value still sets the filter; only an empty text leaves it unset.
  EXPECT_TRUE(hide.IsSet());
  EXPECT_TRUE(hide.value.empty());
  EXPECT_FALSE(TCloneFilter::Parse("").IsSet());
}

TEST(RepDictMap, FieldsTargetsAndKey) {
  // ';' separates fields and ',' separates the targets of one field. keyField is the 1-based
  // number of the field that holds "@", and "*" counts as a display target.
  TDictMap m = TDictMap::Parse("*;@,3;2:5,okpo");
  ASSERT_EQ(m.fields.size(), 3u);
  EXPECT_EQ(m.keyField, 2);
  EXPECT_TRUE(m.HasDisplayTarget());
  EXPECT_EQ(m.fields[1][1].kind, TMapTarget::Column);
  EXPECT_EQ(m.fields[1][1].column, 3);
  EXPECT_EQ(m.fields[2][0].kind, TMapTarget::LineColumn);
  EXPECT_EQ(m.fields[2][0].line, 2);
  EXPECT_EQ(m.fields[2][0].column, 5);
  EXPECT_EQ(m.fields[2][1].kind, TMapTarget::Param);
  EXPECT_EQ(m.fields[2][1].param, "okpo");
  TDictMap plain = TDictMap::Parse("@");
  EXPECT_EQ(plain.keyField, 1);
  EXPECT_FALSE(plain.HasDisplayTarget());
}

}  // namespace
}  // namespace vexa
